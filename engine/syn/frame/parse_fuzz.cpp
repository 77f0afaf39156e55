// libFuzzer target of the parse entries: any bytes, as query text, must end in a value or an
// engine error with its text, never a crash, a hang or undefined behaviour. It also renders an
// error at a position the input picks, so that line breaks, multi-byte characters, truncation and
// secret masking see hostile text too. Built by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sql/ast/idiom.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/value/datetime.h"
#include "engine/sql/value/duration.h"
#include "engine/sql/value/edges.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/value/thing.h"
#include "engine/sql/value/value.h"
#include "engine/syn/define/role_name.h"
#include "engine/syn/frame/depth.h"
#include "engine/syn/frame/entries.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/render.h"
#include "engine/syn/frame/session.h"
#include "engine/syn/lex/space.h"
#include "engine/syn/literal/array_literal.h"
#include "engine/syn/literal/geometry_literal.h"
#include "engine/syn/literal/script_body.h"
#include "engine/syn/stmt/statement_ending.h"

namespace {

template <class T>
void consume(const tolvane::Result<T>& r) {
  if (!r.has_value()) {
    volatile std::size_t n = r.error().to_string().size();
    (void)n;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  using namespace tolvane::syn;
  consume(parse_query(text));
  consume(parse_json(text));
  consume(parse_idiom(text));
  consume(parse_thing(text));
  consume(parse_duration(text));
  consume(parse_datetime(text));

  // The composite literals the entries do not reach yet, each from a fresh depth.
  {
    ParseSession session(text);
    (void)kind_descriptor(text);
    (void)geometry_literal(text);
    (void)script_body(text);
    (void)json_array(text);
    (void)json_object(text);
    (void)edges_literal(text);
    (void)role_name(text);
    (void)argument_list(text, ')');
  }

  const std::string_view whole = text;
  const std::size_t at = size == 0 ? 0 : (static_cast<std::size_t>(data[0]) * size) / 256;
  const Input pos = whole.substr(at);
  for (const ParseError& e : {ParseError(ParseError::Plain{pos}), ParseError(ParseError::UnclosedDelimiter{whole, pos}),
                              ParseError(ParseError::BadInteger{pos.substr(0, 3), IntErrorKind::Empty})}) {
    volatile std::size_t n = parse_error_render(e, whole).to_string().size();
    (void)n;
  }
  (void)optional_space(pos);
  (void)statement_ending_ahead(pos);
  return 0;
}
