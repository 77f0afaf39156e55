// libFuzzer target of the key decoder: any bytes, read as a value, a record id, a kind or a
// statement, must end in a value or a decode error with its text, never a crash, a hang or
// undefined behaviour; whatever reads back must write again and read back the same. Built by
// scripts/fuzz_keys.sh.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/key/ordered/value_codec.h"
#include "engine/sql/value/kind.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/value/thing.h"

namespace {

using namespace tolvane::key::ordered;

template <class T, class Read, class Write>
void round(std::span<const std::uint8_t> bytes, Read read, Write write) {
  Reader in(bytes);
  auto first = read(in);
  if (!first) {
    volatile std::size_t n = first.error().to_string().size();
    (void)n;
    return;
  }
  KeyBytes again;
  if (!write(*first, again)) return;  // a refused value (say a NUL that came in through a text)
  Reader back(again);
  auto second = read(back);
  if (!second || !back.empty()) std::abort();
  KeyBytes third;
  if (!write(*second, third) || third != again) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  round<tolvane::sql::Value>(bytes, [](Reader& in) { return value_ordered_read(in); },
                             [](const tolvane::sql::Value& v, KeyBytes& out) { return value_ordered_write(v, out); });
  round<tolvane::sql::Thing>(bytes, [](Reader& in) { return thing_ordered_read(in); },
                             [](const tolvane::sql::Thing& t, KeyBytes& out) { return thing_ordered_write(t, out); });
  round<tolvane::sql::Kind>(bytes, [](Reader& in) { return kind_ordered_read(in); },
                            [](const tolvane::sql::Kind& k, KeyBytes& out) { return kind_ordered_write(k, out); });
  round<tolvane::sql::Statement>(
      bytes, [](Reader& in) { return statement_ordered_read(in); },
      [](const tolvane::sql::Statement& s, KeyBytes& out) { return statement_ordered_write(s, out); });
  return 0;
}
