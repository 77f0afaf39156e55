/*
 * Expands the family codec macro for Device, and the keyed decoder macro as well.
 */
#include "desktop/models/device.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(Device);
TOLVANE_MODELS_KEYED_DECODERS(Device);

}  // namespace tolvane::desktop::models
