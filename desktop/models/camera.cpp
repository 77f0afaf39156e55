#include "desktop/models/camera.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(Camera);
TOLVANE_MODELS_KEYED_DECODERS(Camera);

}  // namespace tolvane::desktop::models
