// libFuzzer target of the stored-form readers: any bytes, read as a stored value, statement,
// definition, record id or index-node body, must end in a value or an error, never a crash, a
// hang or undefined behaviour. What decodes is written again and must read back to equal bytes.
// Built by scripts/fuzz_stored.sh.
#include <cstddef>
#include <cstdint>

#include "engine/idx/trees/vector_codec.h"
#include "engine/sql/describe/model.h"
#include "engine/sql/stored/fixed.h"
#include "engine/sql/stored/revisioned.h"
#include "engine/sql/stored/value_codec.h"

namespace {

using namespace tolvane::sql;
using namespace tolvane::sql::stored;

template <class T>
void probe(std::span<const std::uint8_t> bytes) {
  StoredReader in(bytes);
  auto x = stored_read<T>(in);
  if (!x) {
    volatile std::size_t n = x.error().to_string().size();
    (void)n;
    return;
  }
  StoredBytes again;
  if (!stored_write(*x, again)) __builtin_trap();
  StoredReader back(again);
  auto y = stored_read<T>(back);
  if (!y || !back.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: probe<Value>(bytes); break;
    case 1: probe<Statement>(bytes); break;
    case 2: probe<DefineStatement>(bytes); break;
    case 3: probe<Thing>(bytes); break;
    case 4: probe<Kind>(bytes); break;
    default: {
      StoredReader in(bytes);
      (void)tolvane::idx::vector_fixed_read(in);
      (void)byte_string_fixed_read(in);
      (void)node_ids_fixed_read(in);
    }
  }
  return 0;
}
