// Test helper for a fast road beside the pipeline: the table sizes at which a road's pages turn,
// and the same statement run inside a block that writes, whose scan takes the writable road.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dbs/scan_page_sizes.h"
#include "testing/query_store.h"
#include "testing/random_stored_values.h"

namespace tolvane::test {

// The page sizes a scan's property test runs at, with the seeds of each: two shrunk ones, where
// many turns are cheap, and the shipping ones once.
struct PageTurnRound {
  dbs::ScanPageSizes sizes;
  std::uint64_t seeds;
};
inline std::vector<PageTurnRound> page_turn_rounds() {
  return {{{3, 7, 2048, 16}, 4}, {{2, 5, 256, 64}, 2}, {dbs::scan_page_sizes(), 1}};
}

// For each page size: 0, 1, a page less one, a page, a page more, and a few pages and some; in
// order, each once.
inline std::vector<std::int64_t> page_turn_counts(std::initializer_list<std::uint64_t> pages, StoredRng& rng) {
  std::vector<std::int64_t> out = {0, 1};
  for (const std::uint64_t page : pages) {
    const auto p = static_cast<std::int64_t>(page);
    for (const std::int64_t n : {p - 1, p, p + 1, p * static_cast<std::int64_t>(2 + rng() % 2) + static_cast<std::int64_t>(rng() % page)}) {
      out.push_back(n);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  out.erase(std::remove_if(out.begin(), out.end(), [](std::int64_t n) { return n < 0; }), out.end());
  return out;
}

// The answers of `text` run inside BEGIN … COMMIT after a write (whose own answer is left out):
// every scan of the block takes the writable road.
inline std::string answers_in_block(QueryStore& store, const std::string& text) {
  const std::string all = shown_answers(store.run("BEGIN; CREATE w SET at = 1 RETURN NONE; " + text + "; COMMIT;"));
  return all.substr(std::min(all.size(), all.find('\n') + 1));
}

// Whether the answers of a block (answers_in_block) agree with `answers`, line by line: the same
// answer where the statement succeeds, a failure where it fails; where one fails, a failed block
// may fail the others too.
inline bool block_agrees(const std::string& block, const std::string& answers) {
  const bool failed = answers.starts_with("error: ") || answers.find("\nerror: ") != std::string::npos;
  std::istringstream b(block);
  std::istringstream a(answers);
  std::string bl;
  std::string al;
  while (std::getline(a, al)) {
    if (!std::getline(b, bl)) return false;
    if (al.starts_with("error: ") ? !bl.starts_with("error: ") : bl != al && !(failed && bl.starts_with("error: "))) {
      return false;
    }
  }
  return !std::getline(b, bl);
}

}  // namespace tolvane::test
