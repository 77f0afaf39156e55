// A detection class of a camera's recognition settings: its name and its own threshold.
#pragma once

#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

struct ClassModel {
  std::string class_type;
  float threshold = 0;
  bool operator==(const ClassModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(ClassModel, (class_type, threshold))

struct ClassEntity {
  std::string class_type;
  float threshold = 0;
  bool operator==(const ClassEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(ClassEntity, (class_type, threshold))

Decoded<ClassEntity> class_entity_from_json(Json j);
Decoded<ClassModel> class_model_from_json(Json j);
Result<sql::Value> class_model_to_value(const ClassModel& c);
Result<sql::Value> class_models_to_value(const std::vector<ClassModel>& cs);
void class_entity_to_json(const ClassEntity& c, std::string& out);
ClassModel class_entity_to_model(ClassEntity c);
ClassEntity class_model_to_entity(ClassModel c);

}  // namespace tolvane::desktop::models
