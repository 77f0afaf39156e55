/*
 * Renders an LqValue as one line of debug text, both ids as UUID text.
 */
#include "engine/kvs/lq_value.h"

#include <fmt/format.h>

namespace tolvane::kvs {

std::string LqValue::debug() const {
  return fmt::format("LqValue {{ nd: {}, ns: \"{}\", db: \"{}\", tb: \"{}\", lq: {} }}", node_id_text(nd), ns, db, tb,
                     node_id_text(lq));
}

}  // namespace tolvane::kvs
