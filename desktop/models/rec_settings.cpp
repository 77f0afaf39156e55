#include "desktop/models/rec_settings.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(RecSettings);

}  // namespace tolvane::desktop::models
