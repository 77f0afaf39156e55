/*
 * Takes one UTF-8 character off the input, advancing by its decoded byte length; a malformed byte
 * comes out as U+FFFD and is consumed alone.
 */
#include "engine/syn/lex/character.h"

#include "engine/syn/lex/chars.h"

namespace tolvane::syn {

Outcome<char32_t> any_char(Input in) {
  if (in.empty()) return plain(in);
  const DecodedChar c = decode_char(in);
  return success(in.substr(c.len), c.cp);
}

Outcome<char32_t> expect_char(Input in, char32_t want) {
  if (in.empty()) return plain(in);
  const DecodedChar c = decode_char(in);
  if (c.cp != want) return plain(in);
  return success(in.substr(c.len), c.cp);
}

}  // namespace tolvane::syn
