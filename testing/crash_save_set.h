// The sets the crash saver writes and the crash test recognises: generation g of a table holds
// save_set_size(g) records, record i named "g<g>_<i>", so a listing shows at once whether a table
// holds one whole set or pieces of several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane::test::crash {

// The two tables every generation replaces, in the order they are saved.
inline constexpr std::string_view kSavedTables[] = {"room", "device"};

inline std::size_t save_set_size(std::int64_t generation) {
  return 20 + static_cast<std::size_t>(generation % 37);
}

inline std::string save_record_id(std::int64_t generation, std::size_t index) {
  return "g" + std::to_string(generation) + "_" + std::to_string(index);
}

}  // namespace tolvane::test::crash
