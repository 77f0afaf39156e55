// The operator's overview counters. Table "counts"; the record's own id is never read.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

inline constexpr std::string_view kCountsTable = "counts";

// Every counter takes a full u32: a site may have more than 255 cameras, rooms or devices.
template <class IdForm>
struct Counts {
  using Form = IdForm;
  std::uint32_t device = 0;
  std::uint32_t camera = 0;
  std::uint32_t room = 0;
  std::uint32_t notification = 0;
  bool operator==(const Counts&) const = default;
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(Counts, kRecordName, (device, camera, room, notification))
};

TOLVANE_RECORD_FORMS(Counts)
template <class IdForm>
inline constexpr std::string_view kTableOf<Counts<IdForm>> = kCountsTable;

}  // namespace tolvane::desktop::models
