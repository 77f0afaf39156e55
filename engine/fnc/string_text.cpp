// The string:: built-ins that build, cut, search and transform texts. A character is one Unicode
// scalar value; texts are valid UTF-8. The functions that can grow their output (concat, join,
// repeat, replace of a text) refuse a result above 1 MiB before building it, so an oversized result is
// never allocated; replace by a regex, which has no limit of its own, stops as soon as what it
// builds passes the value budget (engine/cnf/value_budget.h).
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/rt/memory_account.h"
#include "engine/util/any_to_ascii.h"
#include "engine/cnf/value_budget.h"
#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/idx/ft/analyzer/unicode_case.h"
#include "engine/sql/text/display.h"
#include "engine/sql/value_ops/value_utils.h"

namespace tolvane::fnc {
namespace strtext {
namespace {

constexpr std::uint64_t kOutputLimit = kTextOutputLimit;
using fnc::output_too_large;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += is_continuation(c) ? 0 : 1;
  return n;
}

// The byte length of the character that starts at `at`.
std::size_t char_width(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && is_continuation(text[end])) ++end;
  return end - at;
}

// The byte offset of character `index` (the text's size when the text is shorter).
std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  while (index > 0 && at < text.size()) {
    at += char_width(text, at);
    --index;
  }
  return at;
}

bool white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

UChar32 code_at(std::string_view text, std::size_t at, std::size_t& next) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, i, static_cast<std::int32_t>(text.size()), c);
  next = static_cast<std::size_t>(i);
  return c;
}

UChar32 code_before(std::string_view text, std::size_t end, std::size_t& start) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = static_cast<std::int32_t>(end);
  UChar32 c = 0;
  U8_PREV(bytes, 0, i, c);
  start = static_cast<std::size_t>(i);
  return c;
}

sql::Value text_value(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }

sql::Value texts_value(std::vector<std::string> chunks) {
  sql::Array out;
  out.values.reserve(chunks.size());
  for (std::string& p : chunks) out.values.push_back(text_value(std::move(p)));
  return sql::Value(std::move(out));
}

std::string to_ascii(std::string_view text) {
  std::string latin;
  bool plain = true;
  for (char c : text) plain = plain && static_cast<unsigned char>(c) < 128;
  if (plain) return std::string(text);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  if (const icu::Transliterator* t = util::any_to_ascii_transliterator()) t->transliterate(u);
  u.toUTF8String(latin);
  // What has no ASCII form is dropped.
  std::string out;
  out.reserve(latin.size());
  for (char c : latin) {
    if (static_cast<unsigned char>(c) < 128) out.push_back(c);
  }
  return out;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Expands a replacement template for one match: $$, $name or $number (the longest run of name
// characters), ${name}; a missing or unmatched group gives nothing, a lone $ stays.
void expand_template(std::string& out, std::string_view tpl, const re2::RE2& re,
                     const std::vector<re2::StringPiece>& groups) {
  auto group_text = [&](std::string_view ref) -> std::string_view {
    int index = -1;
    const bool numeric = std::all_of(ref.begin(), ref.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric) {
      if (ref.size() > 9) return {};
      index = std::stoi(std::string(ref));
    } else {
      const auto& names = re.NamedCapturingGroups();
      auto it = names.find(std::string(ref));
      if (it == names.end()) return {};
      index = it->second;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= groups.size()) return {};
    const re2::StringPiece& g = groups[static_cast<std::size_t>(index)];
    if (g.data() == nullptr) return {};
    return std::string_view(g.data(), g.size());
  };
  for (std::size_t i = 0; i < tpl.size();) {
    if (tpl[i] != '$') {
      out.push_back(tpl[i++]);
      continue;
    }
    if (i + 1 < tpl.size() && tpl[i + 1] == '$') {
      out.push_back('$');
      i += 2;
      continue;
    }
    if (i + 1 < tpl.size() && tpl[i + 1] == '{') {
      const std::size_t close = tpl.find('}', i + 2);
      if (close != std::string_view::npos && close > i + 2 &&
          std::all_of(tpl.begin() + static_cast<std::ptrdiff_t>(i + 2), tpl.begin() + static_cast<std::ptrdiff_t>(close),
                      name_char)) {
        out += group_text(tpl.substr(i + 2, close - i - 2));
        i = close + 1;
        continue;
      }
      out.push_back('$');
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < tpl.size() && name_char(tpl[end])) ++end;
    if (end == i + 1) {
      out.push_back('$');
      ++i;
      continue;
    }
    out += group_text(tpl.substr(i + 1, end - i - 1));
    i = end;
  }
}

Result<sql::Value> replace_regex(std::string_view name, const std::string& text, const sql::Regex& pattern,
                                 const std::string& replacement) {
  const re2::RE2& re = pattern.compiled();
  const bool plain = replacement.find('$') == std::string::npos;
  const std::uint64_t budget = cnf::value_budget();
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
  std::string out;
  std::size_t last = 0;    // end of the text copied so far
  std::size_t pos = 0;     // where the next search starts
  bool matched = false;
  std::size_t prev_end = 0;
  const re2::StringPiece whole(text.data(), text.size());
  while (pos <= text.size()) {
    bool found = false;
    {
      // RE2 is not written for an allocation that throws; its own memory limit bounds a match.
      const rt::OutsideAccount outside;
      found = re.Match(whole, pos, text.size(), re2::RE2::UNANCHORED, groups.data(), static_cast<int>(groups.size()));
    }
    if (!found) break;
    const std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    const std::size_t end = start + groups[0].size();
    if (start == end && matched && start == prev_end) {
      // An empty match right where the previous match ended is not a new match.
      if (start >= text.size()) break;
      pos = start + char_width(text, start);
      continue;
    }
    out.append(text, last, start - last);
    if (plain) {
      out += replacement;
    } else {
      expand_template(out, replacement, re, groups);
    }
    if (out.size() > budget) return fail(output_too_large(name, budget));
    last = end;
    matched = true;
    prev_end = end;
    if (start == end) {
      if (end >= text.size()) break;
      pos = end + char_width(text, end);
    } else {
      pos = end;
    }
  }
  if (!matched) return text_value(text);
  out.append(text, last, std::string::npos);
  if (out.size() > budget) return fail(output_too_large(name, budget));
  return text_value(std::move(out));
}

Result<sql::Value> replace_text(std::string_view name, const std::string& text, const std::string& search,
                                const std::string& replacement) {
  if (replacement.size() > search.size()) {
    std::uint64_t hits = 0;
    if (search.empty()) {
      hits = char_count(text) + 1;
    } else {
      for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + search.size())) {
        ++hits;
      }
    }
    const std::uint64_t estimate =
        saturating_add(text.size(), saturating_mul(hits, replacement.size() - search.size()));
    if (estimate > kOutputLimit) return fail(output_too_large(name));
  }
  std::string out;
  if (search.empty()) {
    out.reserve(text.size() + (char_count(text) + 1) * replacement.size());
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t w = char_width(text, at);
      out += replacement;
      out.append(text, at, w);
      at += w;
    }
    out += replacement;
    return text_value(std::move(out));
  }
  std::size_t last = 0;
  for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search, last)) {
    out.append(text, last, at - last);
    out += replacement;
    last = at + search.size();
  }
  out.append(text, last, std::string::npos);
  return text_value(std::move(out));
}

}  // namespace
}  // namespace strtext

// string::concat(values...): every value's raw text, in order.
Result<sql::Value> string_concat(std::string_view name, Args args) {
  std::vector<std::string> parts;
  parts.reserve(args.size());
  std::uint64_t total = 0;
  for (sql::Value& v : args) {
    parts.push_back(sql::value_into_raw_string(std::move(v)));
    total = strtext::saturating_add(total, parts.back().size());
  }
  if (total > strtext::kOutputLimit) return fail(strtext::output_too_large(name));
  std::string out;
  out.reserve(total);
  for (const std::string& p : parts) out += p;
  return strtext::text_value(std::move(out));
}

// string::join(separator, values...): the raw texts with the separator between neighbours. The
// estimate counts one separator per chunk.
Result<sql::Value> string_join(std::string_view name, Args args) {
  if (args.empty()) return fail(invalid_arguments(name, "Expected at least one argument"));
  const std::string separator = sql::value_into_raw_string(std::move(args.front()));
  std::vector<std::string> chunks;
  chunks.reserve(args.size() - 1);
  std::uint64_t total = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    chunks.push_back(sql::value_into_raw_string(std::move(args[i])));
    total = strtext::saturating_add(total, chunks.back().size());
  }
  const std::uint64_t estimate = strtext::saturating_add(strtext::saturating_mul(chunks.size(), separator.size()), total);
  if (estimate > strtext::kOutputLimit) return fail(strtext::output_too_large(name));
  std::string out;
  out.reserve(estimate);
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0) out += separator;
    out += chunks[i];
  }
  return strtext::text_value(std::move(out));
}

// string::len(text): the number of characters.
Result<sql::Value> string_len(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  return sql::Value(sql::Number(static_cast<std::int64_t>(strtext::char_count(text))));
}

// string::lowercase(text), string::uppercase(text): full Unicode case mapping (final sigma too).
Result<sql::Value> string_lowercase(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  return strtext::text_value(idx::unicode_lowercase(text));
}
Result<sql::Value> string_uppercase(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  return strtext::text_value(idx::unicode_uppercase(text));
}

// string::trim(text): White_Space characters removed from both ends.
Result<sql::Value> string_trim(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = 0;
    if (!strtext::white_space(strtext::code_at(text, begin, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = 0;
    if (!strtext::white_space(strtext::code_before(text, end, start))) break;
    end = start;
  }
  return strtext::text_value(text.substr(begin, end - begin));
}

// string::reverse(text): the characters in reverse order.
Result<sql::Value> string_reverse(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  std::string out;
  out.reserve(text.size());
  for (std::size_t end = text.size(); end > 0;) {
    std::size_t start = end - 1;
    while (start > 0 && strtext::is_continuation(text[start])) --start;
    out.append(text, start, end - start);
    end = start;
  }
  return strtext::text_value(std::move(out));
}

// string::repeat(text, count).
Result<sql::Value> string_repeat(std::string_view name, Args args) {
  auto [text, count] = TRY(decode_args<arg::Text, arg::Unsigned>(name, std::move(args)));
  if (strtext::saturating_mul(text.size(), count) > strtext::kOutputLimit) return fail(strtext::output_too_large(name));
  std::string out;
  out.reserve(text.size() * count);
  for (std::uint64_t i = 0; i < count; ++i) out += text;
  return strtext::text_value(std::move(out));
}

// string::slice(text, begin?, limit?): by characters; negative values count from the end.
Result<sql::Value> string_slice(std::string_view name, Args args) {
  auto [text, begin, limit] =
      TRY(decode_args<arg::Text, arg::Opt<arg::Integer>, arg::Opt<arg::Integer>>(name, std::move(args)));
  std::optional<std::size_t> count;
  auto chars = [&] {
    if (!count) count = strtext::char_count(text);
    return *count;
  };
  auto magnitude = [](std::int64_t v) { return static_cast<std::uint64_t>(-(v + 1)) + 1; };
  std::uint64_t skip = 0;
  if (begin && *begin >= 0) skip = static_cast<std::uint64_t>(*begin);
  if (begin && *begin < 0) skip = chars() > magnitude(*begin) ? chars() - magnitude(*begin) : 0;
  std::optional<std::uint64_t> take;
  if (limit && *limit >= 0) take = static_cast<std::uint64_t>(*limit);
  if (limit && *limit < 0) {
    const std::uint64_t left = chars() > skip ? chars() - skip : 0;
    take = left > magnitude(*limit) ? left - magnitude(*limit) : 0;
  }
  if (skip == 0 && !take) return strtext::text_value(std::move(text));
  const std::size_t from = strtext::byte_offset(text, skip);
  const std::size_t to =
      take ? from + strtext::byte_offset(std::string_view(text).substr(from), *take) : text.size();
  // A slice of most of the text is cut from the argument's own copy, which becomes the answer: a
  // long text is held once, not twice. A short one is copied out and the long one released.
  if (2 * (to - from) < text.size()) return strtext::text_value(text.substr(from, to - from));
  text.resize(to);
  text.erase(0, from);
  return strtext::text_value(std::move(text));
}

// string::slug(text): ASCII transliteration, lower case, every other character a hyphen, hyphen runs
// merged and trimmed at both ends.
Result<sql::Value> string_slug(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  const std::string ascii = strtext::to_ascii(text);
  std::string out;
  out.reserve(ascii.size());
  for (char c : ascii) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!kept) c = '-';
    if (c == '-' && !out.empty() && out.back() == '-') continue;
    out.push_back(c);
  }
  const std::size_t first = out.find_first_not_of('-');
  if (first == std::string::npos) return strtext::text_value("");
  const std::size_t last = out.find_last_not_of('-');
  return strtext::text_value(out.substr(first, last - first + 1));
}

// string::split(text, delimiter): every chunk, empty ones included; an empty delimiter splits at
// every character boundary, the start and the end included.
Result<sql::Value> string_split(std::string_view name, Args args) {
  auto [text, delimiter] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  std::vector<std::string> chunks;
  if (delimiter.empty()) {
    chunks.emplace_back();
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t w = strtext::char_width(text, at);
      chunks.push_back(text.substr(at, w));
      at += w;
    }
    chunks.emplace_back();
    return strtext::texts_value(std::move(chunks));
  }
  std::size_t last = 0;
  for (std::size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, last)) {
    chunks.push_back(text.substr(last, at - last));
    last = at + delimiter.size();
  }
  chunks.push_back(text.substr(last));
  return strtext::texts_value(std::move(chunks));
}

// string::words(text): the chunks between runs of white space, empty ones dropped.
Result<sql::Value> string_words(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  std::vector<std::string> chunks;
  std::size_t chunk = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t next = 0;
    const bool space = strtext::white_space(strtext::code_at(text, at, next));
    if (space) {
      if (at > chunk) chunks.push_back(text.substr(chunk, at - chunk));
      chunk = next;
    }
    at = next;
  }
  if (text.size() > chunk) chunks.push_back(text.substr(chunk));
  return strtext::texts_value(std::move(chunks));
}

// string::contains, string::startsWith, string::endsWith: byte-exact, case-sensitive.
Result<sql::Value> string_contains(std::string_view name, Args args) {
  auto [text, part] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  return sql::Value(text.find(part) != std::string::npos);
}
Result<sql::Value> string_starts_with(std::string_view name, Args args) {
  auto [text, prefix] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  return sql::Value(text.starts_with(prefix));
}
Result<sql::Value> string_ends_with(std::string_view name, Args args) {
  auto [text, suffix] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  return sql::Value(text.ends_with(suffix));
}

// string::matches(text, regex): an unanchored search.
Result<sql::Value> string_matches(std::string_view name, Args args) {
  auto [text, pattern] = TRY(decode_args<arg::Text, arg::Pattern>(name, std::move(args)));
  bool found = false;
  {
    const rt::OutsideAccount outside;
    found = re2::RE2::PartialMatch(text, pattern.compiled());
  }
  return sql::Value(found);
}

// string::replace(text, search, replacement): search is a text (every occurrence) or a regex (every
// match, the replacement a $-template).
Result<sql::Value> string_replace(std::string_view name, Args args) {
  auto [text, search, replacement] = TRY(decode_args<arg::Text, arg::Any, arg::Text>(name, std::move(args)));
  if (const auto* s = std::get_if<sql::Strand>(&search.variant())) {
    return strtext::replace_text(name, text, s->value, replacement);
  }
  if (const auto* re = std::get_if<sql::Regex>(&search.variant())) {
    return strtext::replace_regex(name, text, *re, replacement);
  }
  return fail(invalid_arguments(name, "Argument 2 was the wrong type. Expected a string but found " + sql::display(search)));
}

}  // namespace tolvane::fnc
