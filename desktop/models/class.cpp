#include "desktop/models/class.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

static_assert(codec::same_fields<ClassModel, ClassEntity>());

Decoded<ClassEntity> class_entity_from_json(Json j) { return codec::decode<ClassEntity>(std::move(j)); }
Decoded<ClassModel> class_model_from_json(Json j) { return codec::decode<ClassModel>(std::move(j)); }
Result<sql::Value> class_model_to_value(const ClassModel& c) { return codec::encode_value(c); }
Result<sql::Value> class_models_to_value(const std::vector<ClassModel>& cs) { return codec::encode_value(cs); }
void class_entity_to_json(const ClassEntity& c, std::string& out) { codec::write_json(c, out); }

ClassModel class_entity_to_model(ClassEntity c) { return ClassModel{std::move(c.class_type), c.threshold}; }
ClassEntity class_model_to_entity(ClassModel c) { return ClassEntity{std::move(c.class_type), c.threshold}; }

}  // namespace tolvane::desktop::models
