// A detection class of a camera's recognition settings: its name and its own threshold.
#pragma once

#include <string>

#include "desktop/models/codec.h"

namespace tolvane::desktop::models {

// No id of its own: the form is its camera's.
template <class IdForm>
struct Class {
  using Form = IdForm;
  std::string class_type;
  float threshold = 0;
  bool operator==(const Class&) const = default;
  TOLVANE_DESCRIBE_TEMPLATE_RECORD(Class, kRecordName, (class_type, threshold))
};

TOLVANE_RECORD_FORMS(Class)

}  // namespace tolvane::desktop::models
