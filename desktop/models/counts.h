// The operator's overview counters. Table "counts"; the record's own id is never read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

// Every counter takes a full u32: a site may have more than 255 cameras, rooms or devices.
struct CountsModel {
  std::uint32_t device = 0;
  std::uint32_t camera = 0;
  std::uint32_t room = 0;
  std::uint32_t notification = 0;
  bool operator==(const CountsModel&) const = default;
};
TOLVANE_DESCRIBE_RECORD(CountsModel, (device, camera, room, notification))

struct CountsEntity {
  std::uint32_t device = 0;
  std::uint32_t camera = 0;
  std::uint32_t room = 0;
  std::uint32_t notification = 0;
  bool operator==(const CountsEntity&) const = default;
};
TOLVANE_DESCRIBE_RECORD(CountsEntity, (device, camera, room, notification))

Decoded<CountsEntity> counts_entity_from_json(Json j);
Decoded<CountsModel> counts_model_from_json(Json j);
Decoded<std::vector<CountsModel>> counts_models_from_json(Json j);

void counts_entity_to_json(const CountsEntity& c, std::string& out);
std::string counts_entity_to_json(const CountsEntity& c);

Result<sql::Value> counts_model_to_value(const CountsModel& c);

CountsModel counts_entity_to_model(CountsEntity c);
CountsEntity counts_model_to_entity(CountsModel c);

}  // namespace tolvane::desktop::models
