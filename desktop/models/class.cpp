#include "desktop/models/class.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(Class);

}  // namespace tolvane::desktop::models
