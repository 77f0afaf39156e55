#include "desktop/models/room.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(Room);
TOLVANE_MODELS_KEYED_DECODERS(Room);

}  // namespace tolvane::desktop::models
