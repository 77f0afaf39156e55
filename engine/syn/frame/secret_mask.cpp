#include "engine/syn/frame/secret_mask.h"

#include <algorithm>

#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kMask = "***";
constexpr std::size_t kKeywordLen = 8;  // PASSWORD, PASSHASH

bool secret_keyword_at(std::string_view whole, std::size_t i) {
  if (i > 0 && is_ident_char(whole[i - 1])) return false;
  const std::string_view at = whole.substr(i);
  if (!tag_no_case(at, "PASSWORD").has_value() && !tag_no_case(at, "PASSHASH").has_value()) return false;
  return at.size() == kKeywordLen || !is_ident_char(at[kKeywordLen]);
}

// End of a quoted text whose contents start at `from`: the closing quote, or the end of the text.
std::size_t quoted_end(std::string_view whole, std::size_t from, char quote) {
  std::size_t i = from;
  while (i < whole.size()) {
    if (whole[i] == '\\') {
      i += 2;
      continue;
    }
    if (whole[i] == quote) return i;
    ++i;
  }
  return whole.size();
}

}  // namespace

std::vector<ByteSpan> secret_spans(std::string_view whole, std::size_t error_offset) {
  std::vector<ByteSpan> spans;
  std::size_t i = 0;
  while (i + kKeywordLen <= whole.size()) {
    const char c = whole[i];
    if ((c != 'p' && c != 'P') || !secret_keyword_at(whole, i)) {
      ++i;
      continue;
    }
    const std::string_view after = optional_space(whole.substr(i + kKeywordLen));
    std::size_t j = whole.size() - after.size();
    if (j < whole.size() && whole[j] == 's' && j + 1 < whole.size() && (whole[j + 1] == '\'' || whole[j + 1] == '"'))
      ++j;  // the optional s prefix of a text
    if (j < whole.size() && (whole[j] == '\'' || whole[j] == '"')) {
      const std::size_t end = quoted_end(whole, j + 1, whole[j]);
      if (end > j + 1) spans.push_back({j + 1, end});
      i = end;
      continue;
    }
    std::size_t end = j;
    while (end < whole.size() && !is_grammar_space(whole[end]) && whole[end] != ';') ++end;
    if (end > j && error_offset >= j && error_offset < end) spans.push_back({j, end});
    i = std::max(end, i + kKeywordLen);
  }
  return spans;
}

MaskedLine mask_line(std::string_view line, std::size_t line_start, std::size_t target,
                     const std::vector<ByteSpan>& spans) {
  // Spans come in text order and do not overlap; walk them with one cursor.
  std::size_t next = 0;
  while (next < spans.size() && spans[next].end <= line_start) ++next;
  if (next == spans.size() || spans[next].begin >= line_start + line.size()) return {std::string(line), target};
  MaskedLine out;
  bool target_set = false;
  std::size_t chars_in = 0;   // characters of `line` walked so far
  std::size_t chars_out = 0;  // characters of `out.text` so far
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t abs = line_start + i;
    while (next < spans.size() && spans[next].end <= abs) ++next;
    if (next < spans.size() && abs >= spans[next].begin) {
      // The part of the secret on this line becomes one mask.
      const std::size_t stop = std::min(line.size(), spans[next].end - line_start);
      const std::size_t n = char_count(line.substr(i, stop - i));
      if (!target_set && target < chars_in + n) {
        out.target = chars_out;
        target_set = true;
      }
      out.text += kMask;
      chars_out += kMask.size();
      chars_in += n;
      i = stop;
      continue;
    }
    if (!target_set && target == chars_in) {
      out.target = chars_out;
      target_set = true;
    }
    const std::size_t len = decode_char(line.substr(i)).len;
    out.text.append(line.substr(i, len));
    ++chars_in;
    ++chars_out;
    i += len;
  }
  if (!target_set) out.target = chars_out + (target - chars_in);
  return out;
}

}  // namespace tolvane::syn
