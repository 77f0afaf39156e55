/*
 * Reads runs of identifier bytes, alone or joined by a separator; name_path lists the words with
 * word_chars but returns, through recognize, the text they cover instead of the pieces.
 */
#include "engine/syn/lex/ident_chars.h"

#include "engine/syn/frame/combinators.h"
#include "engine/syn/lex/chars.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {

Outcome<std::string_view> word_chars(Input in) {
  std::size_t n = 0;
  while (n < in.size() && is_ident_char(in[n])) ++n;
  if (n == 0) return plain(in);
  return success(in.substr(n), in.substr(0, n));
}

Outcome<std::string_view> name_path(Input in, std::string_view separator) {
  return recognize(in, [separator](Input i) {
    return separated_list1(i, word_chars, [separator](Input s) { return tag(s, separator); });
  });
}

}  // namespace tolvane::syn
