/*
 * Expands the family codec macro for Counts, which codec_impl.h must precede.
 */
#include "desktop/models/counts.h"

#include "desktop/models/codec_impl.h"

namespace tolvane::desktop::models {

TOLVANE_MODELS_FAMILY_CODECS(Counts);

}  // namespace tolvane::desktop::models
