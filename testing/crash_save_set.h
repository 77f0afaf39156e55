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

// Generations from here on are large saves: 500 rooms of eight cameras each, each camera's
// address 2 kB long (about 9 MB of stored records a save), so that every save fills more than
// one of the store's write buffers.
inline constexpr std::int64_t kLargeSaveFirst = 1'000'000'000;
inline constexpr std::size_t kLargeSaveSize = 500;
inline constexpr std::size_t kLargeSaveCameras = 8;

inline bool large_save(std::int64_t generation) { return generation >= kLargeSaveFirst; }

inline std::size_t save_set_size(std::int64_t generation) {
  return large_save(generation) ? kLargeSaveSize : 20 + static_cast<std::size_t>(generation % 37);
}

inline std::size_t save_cameras_per_room(std::int64_t generation) {
  return large_save(generation) ? kLargeSaveCameras : 2;
}

// What a camera's address has after "/stream".
inline std::size_t save_camera_url_length(std::int64_t generation) { return large_save(generation) ? 2048 : 0; }

inline std::string save_record_id(std::int64_t generation, std::size_t index) {
  std::string id = "g";
  id += std::to_string(generation);
  id += '_';
  id += std::to_string(index);
  return id;
}

}  // namespace tolvane::test::crash
