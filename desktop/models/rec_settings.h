// A camera's recognition settings: detector input size, three thresholds and the classes.
// Carried through unread; no id and no table of their own (stored inside the camera).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/models/class.h"
#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

struct RecSettingsModel {
  std::uint16_t input_width = 0;
  std::uint16_t input_height = 0;
  float nms_threshold = 0;
  float score_threshold = 0;
  float confidence_threshold = 0;
  std::vector<ClassModel> classes;
  bool operator==(const RecSettingsModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(RecSettingsModel,
                        (input_width, input_height, nms_threshold, score_threshold, confidence_threshold, classes))

struct RecSettingsEntity {
  std::uint16_t input_width = 0;
  std::uint16_t input_height = 0;
  float nms_threshold = 0;
  float score_threshold = 0;
  float confidence_threshold = 0;
  std::vector<ClassEntity> classes;
  bool operator==(const RecSettingsEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(RecSettingsEntity,
                        (input_width, input_height, nms_threshold, score_threshold, confidence_threshold, classes))

Decoded<RecSettingsEntity> rec_settings_entity_from_json(Json j);
Decoded<RecSettingsModel> rec_settings_model_from_json(Json j);
Result<sql::Value> rec_settings_model_to_value(const RecSettingsModel& r);
void rec_settings_entity_to_json(const RecSettingsEntity& r, std::string& out);
RecSettingsModel rec_settings_entity_to_model(RecSettingsEntity r);
RecSettingsEntity rec_settings_model_to_entity(RecSettingsModel r);

}  // namespace tolvane::desktop::models
