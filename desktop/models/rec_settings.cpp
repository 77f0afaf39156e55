#include "desktop/models/rec_settings.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<RecSettingsModel, RecSettingsEntity>());

Decoded<RecSettingsEntity> rec_settings_entity_from_json(Json j) {
  return codec::decode<RecSettingsEntity>(std::move(j));
}
Decoded<RecSettingsModel> rec_settings_model_from_json(Json j) {
  return codec::decode<RecSettingsModel>(std::move(j));
}
Result<sql::Value> rec_settings_model_to_value(const RecSettingsModel& r) { return codec::encode_value(r); }
void rec_settings_entity_to_json(const RecSettingsEntity& r, std::string& out) { codec::write_json(r, out); }

RecSettingsModel rec_settings_entity_to_model(RecSettingsEntity r) {
  RecSettingsModel m{r.input_width, r.input_height, r.nms_threshold, r.score_threshold, r.confidence_threshold, {}};
  m.classes.reserve(r.classes.size());
  for (auto& c : r.classes) m.classes.push_back(class_entity_to_model(std::move(c)));
  return m;
}

RecSettingsEntity rec_settings_model_to_entity(RecSettingsModel r) {
  RecSettingsEntity e{r.input_width, r.input_height, r.nms_threshold, r.score_threshold, r.confidence_threshold, {}};
  e.classes.reserve(r.classes.size());
  for (auto& c : r.classes) e.classes.push_back(class_model_to_entity(std::move(c)));
  return e;
}

}  // namespace tolvane::desktop::models
