#include "engine/kvs/rocksdb/error.h"

#include "engine/err/conversions.h"
#include "engine/util/encoding.h"

namespace tolvane::kvs::rocksdb {
namespace {

constexpr std::string_view kBusyLabel = "Resource busy: ";

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto failure = util::utf8_check(bytes);
    if (!failure) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, failure->valid_up_to));
    out.append(kReplacement);
    // No length: the text ends inside a sequence, which is replaced as a whole.
    const std::size_t skip = failure->error_len.value_or(bytes.size() - failure->valid_up_to);
    bytes.remove_prefix(failure->valid_up_to + skip);
  }
  return out;
}

EngineError store_error(const char* library_text) {
  std::string text = utf8_lossy(library_text == nullptr ? std::string_view() : library_text);
  // The library names a write conflict at commit by its label alone.
  if (text == kBusyLabel) return err::write_conflict();
  return err::storage_failure(text);
}

}  // namespace tolvane::kvs::rocksdb
