// Building blocks of the error texts, shared by the engine's and the client's error types: each
// payload part is rendered once in its display and its debug form, then placed into the variant's
// message template or its diagnostic form. Internal to the error modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::err::render {

enum class Shape : std::uint8_t { Unit, Tuple, Record };

struct Field {
  std::string_view name;  // "0", "1" for tuple parts, the field name for records
  std::string display;
  std::string debug;
};
using Fields = std::vector<Field>;

// Fills a message template: "{name}" inserts the part's display form, "{name:?}" its debug form;
// every other character is copied as it stands.
std::string fill(std::string_view text, const Fields& fields);

// Name, Name(a, b) or Name { f: a, g: b }, from the parts' debug forms.
std::string debug_form(std::string_view name, Shape shape, const Fields& fields);

// Display and debug forms of the plain part types.
inline std::string display_of(const std::string& s) { return s; }
std::string debug_of(const std::string& s);  // quoted
std::string display_of(std::uint64_t n);
inline std::string debug_of(std::uint64_t n) { return display_of(n); }
std::string display_of(std::int64_t n);
inline std::string debug_of(std::int64_t n) { return display_of(n); }
inline std::string display_of(std::uint8_t n) { return display_of(static_cast<std::uint64_t>(n)); }
inline std::string debug_of(std::uint8_t n) { return display_of(n); }
std::string display_of(double d);  // shortest, no exponent: "3", "0.25", "NaN", "inf"
std::string debug_of(double d);    // the same with a fractional part: "3.0"

}  // namespace tolvane::err::render
