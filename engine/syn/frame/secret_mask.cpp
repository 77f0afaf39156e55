#include "engine/syn/frame/secret_mask.h"

#include <algorithm>

#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"
#include "engine/syn/lex/space.h"

namespace tolvane::syn {
namespace {

constexpr std::string_view kMask = "***";

// The keyword `word` (any letter case) at `i`, not inside a longer word.
bool word_at(std::string_view whole, std::size_t i, std::string_view word) {
  if (i > 0 && is_ident_char(whole[i - 1])) return false;
  const std::string_view at = whole.substr(i);
  if (!tag_no_case(at, word).has_value()) return false;
  return at.size() == word.size() || !is_ident_char(at[word.size()]);
}

// The length of the clause keyword at `i` whose value is a secret: PASSWORD and PASSHASH anywhere,
// VALUE inside a token definition (where it holds the signing key); 0 when there is none.
std::size_t secret_keyword_at(std::string_view whole, std::size_t i, bool in_token) {
  const char c = whole[i];
  if ((c == 'p' || c == 'P') && (word_at(whole, i, "PASSWORD") || word_at(whole, i, "PASSHASH"))) return 8;
  if (in_token && (c == 'v' || c == 'V') && word_at(whole, i, "VALUE")) return 5;
  return 0;
}

// DEFINE, white space or comments, then TOKEN: the start of a token definition.
bool token_definition_at(std::string_view whole, std::size_t i) {
  const char c = whole[i];
  if ((c != 'd' && c != 'D') || !word_at(whole, i, "DEFINE")) return false;
  const std::string_view after = whole.substr(i + 6);
  const std::string_view kind = optional_space(after);
  return kind.size() < after.size() && word_at(whole, whole.size() - kind.size(), "TOKEN");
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

bool is_quote(char c) { return c == '\'' || c == '"'; }

constexpr std::string_view kMaskAngleOpen = "\u27e8";
constexpr std::string_view kMaskAngleClose = "\u27e9";

// Just after the quoted text, quoted name or comments (with the white space between them) that
// start at `i`, each to its end or the end of the text; `i` when none starts there. Words inside
// them are no keywords.
std::size_t after_quoted_or_comment(std::string_view whole, std::size_t i) {
  const char c = whole[i];
  if (is_quote(c) || c == '`') return std::min(whole.size(), quoted_end(whole, i + 1, c) + 1);
  if (whole.substr(i).starts_with(kMaskAngleOpen)) {
    std::size_t j = i + kMaskAngleOpen.size();
    while (j < whole.size() && !whole.substr(j).starts_with(kMaskAngleClose)) j += whole[j] == '\\' ? 2 : 1;
    return std::min(whole.size(), j + kMaskAngleClose.size());
  }
  if (c != '/' && c != '-' && c != '#') return i;
  return whole.size() - optional_space(whole.substr(i)).size();
}

}  // namespace

std::vector<ByteSpan> secret_spans(std::string_view whole, std::size_t error_offset) {
  std::vector<ByteSpan> spans;
  // Quoted texts, quoted names and comments are stepped over whole, so that the words in them
  // neither open a token definition nor are taken for a secret's clause, and a ";" in them does
  // not end the definition.
  bool in_token = false;
  std::size_t i = 0;
  while (i < whole.size()) {
    if (const std::size_t after = after_quoted_or_comment(whole, i); after > i) {
      i = after;
      continue;
    }
    const char c = whole[i];
    if (in_token && (c == ';' || c == '}')) {
      in_token = false;
      ++i;
      continue;
    }
    if (!in_token && token_definition_at(whole, i)) {
      in_token = true;
      i += 6;
      continue;
    }
    const std::size_t keyword = secret_keyword_at(whole, i, in_token);
    if (keyword == 0) {
      ++i;
      continue;
    }
    const std::string_view after = optional_space(whole.substr(i + keyword));
    std::size_t j = whole.size() - after.size();
    if (j < whole.size() && whole[j] == 's' && j + 1 < whole.size() && is_quote(whole[j + 1]))
      ++j;  // the optional s prefix of a text
    if (j < whole.size() && is_quote(whole[j])) {
      const std::size_t end = quoted_end(whole, j + 1, whole[j]);
      if (end > j + 1) spans.push_back({j + 1, end});
      i = std::min(whole.size(), end + 1);
      continue;
    }
    std::size_t end = j;
    while (end < whole.size() && !is_grammar_space(whole[end]) && whole[end] != ';') ++end;
    if (end > j && error_offset >= j && error_offset < end) spans.push_back({j, end});
    i = std::max(end, i + keyword);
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
