#include "engine/sql/patch/text_match.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvane::sql::text_patch_detail {
namespace {

constexpr Index kMatchDistance = 1000;
constexpr double kMatchThreshold = 0.5;

double bitap_score(Index errors, Index x, Index loc, Index pattern_length) {
  const double accuracy = static_cast<double>(errors) / static_cast<double>(pattern_length);
  const Index proximity = std::abs(loc - x);
  return accuracy + static_cast<double>(proximity) / static_cast<double>(kMatchDistance);
}

// One round of the bitap search's states, over the places [first, first + size) of the text (and
// one past): a round reads only the places within its reach of the expected place, so it holds
// those, not the text up to them. A place outside reads as no match.
class BitapRow {
 public:
  BitapRow() = default;
  BitapRow(Index first, Index last) : first_(first), states_(static_cast<std::size_t>(last - first + 1), 0) {}
  std::uint64_t operator[](Index j) const {
    const Index at = j - first_;
    return at < 0 || at >= static_cast<Index>(states_.size()) ? 0 : states_[static_cast<std::size_t>(at)];
  }
  std::uint64_t& at(Index j) { return states_[static_cast<std::size_t>(j - first_)]; }

 private:
  Index first_ = 0;
  std::vector<std::uint64_t> states_;
};

std::expected<Index, TextPatchError> match_bitap(const Text& text, const Text& pattern, Index loc) {
  const Index m = len(pattern);
  if (m > kMatchMaxBits) return std::unexpected(TextPatchError::kPatternTooLong);
  std::unordered_map<char32_t, std::uint64_t> alphabet;
  for (Index i = 0; i < m; ++i) alphabet[pattern[static_cast<std::size_t>(i)]] |= std::uint64_t{1} << (m - i - 1);
  double threshold = kMatchThreshold;
  Index best = find(text, pattern, loc);
  if (best != -1) {
    threshold = std::min(bitap_score(0, best, loc, m), threshold);
    best = rfind(text, pattern, loc + m);
    if (best != -1) threshold = std::min(bitap_score(0, best, loc, m), threshold);
  }
  const std::uint64_t match_mask = std::uint64_t{1} << (m - 1);
  best = -1;
  Index bin_max = m + len(text);
  BitapRow last_rd;
  for (Index d = 0; d < m; ++d) {
    Index bin_min = 0;
    Index bin_mid = bin_max;
    while (bin_min < bin_mid) {
      if (bitap_score(d, loc + bin_mid, loc, m) <= threshold) bin_min = bin_mid;
      else bin_max = bin_mid;
      bin_mid = (bin_max - bin_min) / 2 + bin_min;
    }
    bin_max = bin_mid;
    Index start = std::max<Index>(1, loc - bin_mid + 1);
    const Index finish = std::min(loc + bin_mid, len(text)) + m;
    // A match past the expected place moves the start to its mirror before it, which lies no
    // further back than the round's reach and the pattern.
    BitapRow rd(std::max<Index>(1, std::min(start, loc - bin_mid - m + 1)), finish + 1);
    rd.at(finish + 1) = (std::uint64_t{1} << d) - 1;
    for (Index j = finish; j >= start; --j) {
      std::uint64_t char_match = 0;
      if (j - 1 < len(text)) {
        const auto it = alphabet.find(text[static_cast<std::size_t>(j - 1)]);
        if (it != alphabet.end()) char_match = it->second;
      }
      std::uint64_t& here = rd.at(j);
      if (d == 0) {
        here = ((rd[j + 1] << 1) | 1) & char_match;
      } else {
        here = (((rd[j + 1] << 1) | 1) & char_match) | (((last_rd[j + 1] | last_rd[j]) << 1) | 1) | last_rd[j + 1];
      }
      if ((here & match_mask) != 0) {
        const double score = bitap_score(d, j - 1, loc, m);
        if (score <= threshold) {
          threshold = score;
          best = j - 1;
          if (best > loc) start = std::max<Index>(1, 2 * loc - best);
          else break;
        }
      }
    }
    if (bitap_score(d + 1, loc, loc, m) > threshold) break;
    last_rd = std::move(rd);
  }
  return best;
}

}  // namespace

std::expected<Index, TextPatchError> match_main(const Text& text, const Text& pattern, Index loc) {
  loc = std::clamp<Index>(loc, 0, len(text));
  if (text == pattern) return 0;
  if (text.empty()) return -1;
  if (loc + len(pattern) <= len(text) && text.compare(static_cast<std::size_t>(loc), pattern.size(), pattern) == 0) return loc;
  return match_bitap(text, pattern, loc);
}

}  // namespace tolvane::sql::text_patch_detail
