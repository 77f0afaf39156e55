#include "desktop/models/counts.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<CountsModel, CountsEntity>());

Decoded<CountsEntity> counts_entity_from_json(Json j) { return codec::decode<CountsEntity>(std::move(j)); }
Decoded<CountsModel> counts_model_from_json(Json j) { return codec::decode<CountsModel>(std::move(j)); }
Decoded<std::vector<CountsModel>> counts_models_from_json(Json j) {
  return codec::decode<std::vector<CountsModel>>(std::move(j));
}

void counts_entity_to_json(const CountsEntity& c, std::string& out) { codec::write_json(c, out); }
std::string counts_entity_to_json(const CountsEntity& c) { return codec::to_json_text(c); }

Result<sql::Value> counts_model_to_value(const CountsModel& c) { return codec::encode_value(c); }

CountsModel counts_entity_to_model(CountsEntity c) { return CountsModel{c.device, c.camera, c.room, c.notification}; }
CountsEntity counts_model_to_entity(CountsModel c) { return CountsEntity{c.device, c.camera, c.room, c.notification}; }

}  // namespace tolvane::desktop::models
