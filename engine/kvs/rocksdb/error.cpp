#include "engine/kvs/rocksdb/error.h"

#include "engine/err/conversions.h"
#include "engine/util/encoding.h"

namespace tolvane::kvs::rocksdb {
namespace {

constexpr std::string_view kBusyLabel = "Resource busy: ";
// How the library's file system answers a lock it cannot take on the store's LOCK file: held by
// another process (its record lock refused), or by an open in this process (its own table of
// locked files).
constexpr std::string_view kLockRefusedLabels[] = {"IO error: While lock file: ", "IO error: lock hold by current process"};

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

EngineError store_open_error(std::string_view directory, const char* library_text) {
  const std::string text = utf8_lossy(library_text == nullptr ? std::string_view() : library_text);
  for (const std::string_view label : kLockRefusedLabels) {
    if (text.starts_with(label)) return err::store_held_failure(utf8_lossy(directory), text);
  }
  return store_error(library_text);
}

}  // namespace tolvane::kvs::rocksdb
