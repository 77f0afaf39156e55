// The debug text of a search index's scoring: Bm { k1: 1.2, b: 0.75 } or Vs. Diagnostics only.
#pragma once

#include <string>

namespace tolvane::sql {

struct Scoring;

void scoring_debug(const Scoring& scoring, std::string& out);

}  // namespace tolvane::sql
