/*
 * Appends the scoring's debug text to the caller's string without clearing it first, writing each
 * alternative other than Bm as Vs.
 */
#include "engine/sql/text/scoring_debug.h"

#include "engine/sql/ast/index.h"
#include "engine/util/debug_text.h"

namespace tolvane::sql {

void scoring_debug(const Scoring& scoring, std::string& out) {
  if (const auto* bm = std::get_if<Scoring::Bm>(&scoring)) {
    out += "Bm { k1: ";
    out += util::float_debug(bm->k1);
    out += ", b: ";
    out += util::float_debug(bm->b);
    out += " }";
  } else {
    out += "Vs";
  }
}

}  // namespace tolvane::sql
