/*
 * Expands the codec and keyed-decoder macros for the User record.
 */
#include "desktop/models/user.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(User);
TOLVANE_MODELS_KEYED_DECODERS(User);

}  // namespace tolvane::desktop::models
