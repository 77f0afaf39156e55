// A command's reply: the stored records read back, moved to the text id form and written as the
// compact reply text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "desktop/models/codec.h"
#include "desktop/models/id_form.h"

namespace tolvane::desktop::commands {

template <models::StoredRecord R>
std::string reply_in_text_form(R record) {
  return models::to_json(models::to_id_form<models::TextId>(std::move(record)));
}

template <models::StoredRecord R>
std::string reply_in_text_form(std::vector<R> records) {
  return models::to_json(models::to_id_form<models::TextId>(std::move(records)));
}

}  // namespace tolvane::desktop::commands
