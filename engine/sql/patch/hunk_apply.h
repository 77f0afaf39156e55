// Applying hunks to a text: each hunk is matched near its expected place (shifted by what the
// hunks before it moved), applied exactly when its text is found as it was, mapped onto an
// imperfect match through a diff, and passed over when it matches nowhere good enough.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "engine/sql/patch/hunk.h"
#include "engine/sql/patch/text_patch.h"
#include "engine/sql/patch/unicode_text.h"

namespace tolvane::sql::text_patch_detail {

// The text of `bytes` with the hunks applied; fails only when a match pattern is too long. The
// decoded text is held once.
std::expected<Text, TextPatchError> apply_hunks(std::vector<Hunk> hunks, std::string_view bytes);

// The hunks as apply_hunks matches them, in place: placed in the text padded at both ends with the
// returned padding (characters 1 to kPatchMargin), and those longer than a match pattern cut into
// chunks that fit (a long deletion stays whole). Nothing is done to no hunks.
Text pad_and_chunk(std::vector<Hunk>& hunks);

}  // namespace tolvane::sql::text_patch_detail
