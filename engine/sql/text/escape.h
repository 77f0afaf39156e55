// Quoting and escaping of texts and names in query text. Pure functions; thread-safe.
//
//   quote_text("it's")            "it's" in double quotes; 'plain' otherwise
//   ident_text("a-b")             `a-b`          (plain names stay bare: name, _x, a1)
//   record_name_text("123")       ⟨123⟩          (table names and text ids of record ids)
//   object_key_text("b c")        "b c"          (digits-only and empty keys stay bare)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::sql {

// A name as written: a view of the input when it needs no delimiters, else its own delimited copy.
class Escaped {
 public:
  explicit Escaped(std::string_view plain) : view_(plain) {}
  explicit Escaped(std::string owned) : owned_(std::move(owned)) {}
  Escaped(const Escaped&) = delete;
  Escaped& operator=(const Escaped&) = delete;

  std::string_view text() const { return owned_ ? std::string_view(*owned_) : view_; }
  bool is_copy() const { return owned_.has_value(); }

 private:
  std::string_view view_;
  std::optional<std::string> owned_;
};

// A quoted literal: single quotes unless the text holds one, then double quotes; backslashes
// doubled, double quotes escaped only inside double quotes, nothing else touched.
void quote_text(std::string_view text, std::string& out);
std::string quote_text(std::string_view text);

// Plain: not empty, only ASCII letters, digits and '_', and not all digits.
bool is_plain_name(std::string_view text);
// Bare when plain; otherwise `left`, the text with each `right` replaced by `escape`, `right`.
Escaped escape_delimited(std::string_view text, std::string_view left, std::string_view right,
                         std::string_view escape);
// Backticks, an inner backtick written \` and an inner backslash \\.
Escaped ident_text(std::string_view name);
// ⟨ and ⟩, an inner ⟩ written \⟩; a name that ends in a backslash as ident_text writes it (`a\\`),
// since the angle form cannot hold that backslash.
Escaped record_name_text(std::string_view name);
// Bare when not empty and every byte is an ASCII letter, digit or '_' (also when all digits);
// otherwise as written between the quotes it does not hold (double quotes unless it holds one),
// and as ident_text writes it when it holds both.
Escaped object_key_text(std::string_view key);

}  // namespace tolvane::sql
