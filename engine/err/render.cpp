/*
 * Builds error text out of parts whose display and debug strings already exist. One function
 * substitutes them by name into a message template, the other lays their debug strings out after a
 * variant name, and the small overloads at the end render single strings and numbers.
 */
#include "engine/err/render.h"

#include <fmt/format.h>

#include "engine/util/debug_text.h"

namespace tolvane::err::render {

// Makes one pass over the template and never rescans inserted text, so a brace inside a part's
// value is copied literally.
std::string fill(std::string_view text, const Fields& fields) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) {
      // Copies from i, not from the brace, because the literal text before an unclosed brace has
      // not been appended yet.
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    std::string_view name = text.substr(open + 1, close - open - 1);
    bool debug = false;
    // For "{0:?}" the name starts as "0:?" and becomes "0" with debug set.
    if (name.ends_with(":?")) {
      name.remove_suffix(2);
      debug = true;
    }
    // The first field with the name wins; a placeholder that matches none is dropped from the
    // output.
    for (const auto& f : fields) {
      if (f.name == name) {
        out += debug ? f.debug : f.display;
        break;
      }
    }
    i = close + 1;
  }
  return out;
}

std::string debug_form(std::string_view name, Shape shape, const Fields& fields) {
  std::string out(name);
  switch (shape) {
    case Shape::Unit:
      break;
    case Shape::Tuple:
      out += '(';
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ", ";
        out += fields[i].debug;
      }
      out += ')';
      break;
    case Shape::Record:
      out += " { ";
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ", ";
        out += fields[i].name;
        out += ": ";
        out += fields[i].debug;
      }
      out += " }";
      break;
  }
  return out;
}

std::string debug_of(const std::string& s) { return util::quoted(s); }
std::string display_of(std::uint64_t n) { return fmt::format("{}", n); }
std::string display_of(std::int64_t n) { return fmt::format("{}", n); }
std::string display_of(double d) { return util::float_text(d); }
std::string debug_of(double d) { return util::float_debug(d); }

}  // namespace tolvane::err::render
