#include "engine/sql/text/escape.h"

namespace tolvane::sql {
namespace {

bool is_word_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Appends `text` with every occurrence of `from` replaced by `to`, copying the runs between them
// as blocks.
void append_replaced(std::string& out, std::string_view text, std::string_view from,
                     std::string_view to) {
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start);
}

}  // namespace

void quote_text(std::string_view text, std::string& out) {
  const bool double_quoted = text.find('\'') != std::string_view::npos;
  const char quote = double_quoted ? '"' : '\'';
  out.reserve(out.size() + text.size() + 2);
  out.push_back(quote);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' || (double_quoted && c == '"')) {
      out.append(text, start, i - start);
      out.push_back('\\');
      out.push_back(c);
      start = i + 1;
    }
  }
  out.append(text, start);
  out.push_back(quote);
}

std::string quote_text(std::string_view text) {
  std::string out;
  quote_text(text, out);
  return out;
}

bool is_plain_name(std::string_view text) {
  bool any_non_digit = false;
  for (unsigned char c : text) {
    if (!is_word_byte(c)) return false;
    if (c < '0' || c > '9') any_non_digit = true;
  }
  return any_non_digit;  // false for the empty text too
}

Escaped escape_delimited(std::string_view text, std::string_view left, std::string_view right,
                         std::string_view escape) {
  if (is_plain_name(text)) return Escaped(text);
  std::string out;
  out.reserve(text.size() + left.size() + right.size());
  out += left;
  append_replaced(out, text, right, escape);
  out += right;
  return Escaped(std::move(out));
}

Escaped ident_text(std::string_view name) {
  if (is_plain_name(name)) return Escaped(name);
  // The reader takes a backslash as the start of an escape, so a backslash is written doubled.
  std::string escaped;
  append_replaced(escaped, name, "\\", "\\\\");
  std::string out = "`";
  append_replaced(out, escaped, "`", "\\`");
  out += "`";
  return Escaped(std::move(out));
}

Escaped record_name_text(std::string_view name) {
  // Between angle brackets only a backslash before the closing bracket is special, so a name that
  // ends in a backslash would swallow its own closing bracket: that one goes between backticks,
  // whose escapes cover every character but NUL (which no stored name holds).
  if (name.ends_with('\\')) return ident_text(name);
  return escape_delimited(name, "\u27e8", "\u27e9", "\\\u27e9");
}

Escaped object_key_text(std::string_view key) {
  bool bare = !key.empty();  // an empty key is written "" so that it reads back
  for (unsigned char c : key) bare = bare && is_word_byte(c);
  if (bare) return Escaped(key);
  // The reader takes a quoted key as written up to its closing quote, so a key goes between the
  // quotes it does not hold; one holding both goes between backticks, whose escapes cover every
  // character but NUL (which no quoted form of a text reads).
  const bool single = key.find('\'') != std::string_view::npos;
  const bool double_quote = key.find('"') != std::string_view::npos;
  if (single && double_quote) return ident_text(key);
  const char quote = double_quote ? '\'' : '"';
  std::string out;
  out.reserve(key.size() + 2);
  out.push_back(quote);
  out += key;
  out.push_back(quote);
  return Escaped(std::move(out));
}

}  // namespace tolvane::sql
