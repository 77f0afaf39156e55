#include "desktop/models/json_text_reader.h"

#include <simdjson.h>

#include "engine/sql/json/json_nesting.h"

namespace tolvane::desktop::models::text_read {
namespace {

namespace dom = simdjson::dom;

// Depth first, in document order. The depth is simdjson's own bound (1024), checked by its parse.
bool walk(dom::element e, Events& events) {
  switch (e.type()) {
    case dom::element_type::OBJECT: {
      if (!events.start_object()) return false;
      const dom::object object = e.get_object().value_unsafe();  // held: the result is a temporary
      for (dom::key_value_pair field : object) {
        if (!events.key(field.key) || !walk(field.value, events)) return false;
      }
      return events.end_object();
    }
    case dom::element_type::ARRAY: {
      const dom::array array = e.get_array().value_unsafe();
      // The parser keeps an array's size up to 0xFFFFFF (a larger one reads as that); every item
      // takes at least one byte of the text, so the hint never passes the text's size.
      if (!events.start_array(array.size())) return false;
      for (dom::element item : array) {
        if (!walk(item, events)) return false;
      }
      return events.end_array();
    }
    case dom::element_type::INT64: {
      // The JSON library reads a number without a sign as unsigned.
      const std::int64_t v = e.get_int64().value_unsafe();
      return v < 0 ? events.number_integer(v) : events.number_unsigned(static_cast<std::uint64_t>(v));
    }
    case dom::element_type::UINT64: return events.number_unsigned(e.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: return events.number_float(e.get_double().value_unsafe());
    case dom::element_type::STRING: return events.string(e.get_string().value_unsafe());
    case dom::element_type::BOOL: return events.boolean(e.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE: return events.null();
  }
  return false;
}

}  // namespace

bool parse_into(std::string_view text, Events& events) {
  if (!sql::json_free_of_nul(text)) return false;
  dom::parser parser;
  dom::element root;
  if (parser.parse(text.data(), text.size(), true).get(root) != simdjson::SUCCESS) return false;
  return walk(root, events);
}

}  // namespace tolvane::desktop::models::text_read
