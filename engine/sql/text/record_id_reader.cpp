#include "engine/sql/text/record_id_reader.h"

#include <atomic>

namespace tolvane::sql {
namespace {

// Constant-initialised, so it is empty before any installer runs, whatever the order of start-up.
constinit std::atomic<RecordIdReader> g_reader{nullptr};

}  // namespace

RecordIdReader install_record_id_reader(RecordIdReader reader) {
  return g_reader.exchange(reader, std::memory_order_acq_rel);
}

bool reads_as_record_id(std::string_view text) {
  // Every record id has a ':' between table and id.
  if (text.find(':') == std::string_view::npos) return false;
  const RecordIdReader reader = g_reader.load(std::memory_order_acquire);
  return reader == nullptr || reader(text);
}

}  // namespace tolvane::sql
