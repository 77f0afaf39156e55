// A camera's recognition settings: detector input size, three thresholds and the classes.
// Carried through unread; no id and no table of their own (stored inside the camera).
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/models/class.h"
#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

// No id of its own: the form is its camera's.
template <class IdForm>
struct RecSettings {
  using Form = IdForm;
  std::uint16_t input_width = 0;
  std::uint16_t input_height = 0;
  float nms_threshold = 0;
  float score_threshold = 0;
  float confidence_threshold = 0;
  std::vector<Class<IdForm>> classes;
  bool operator==(const RecSettings&) const = default;
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(RecSettings, kRecordName,
                                   (input_width, input_height, nms_threshold, score_threshold, confidence_threshold,
                                    classes))
};

TOLVANE_RECORD_FORMS(RecSettings)

}  // namespace tolvane::desktop::models
