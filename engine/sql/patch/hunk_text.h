// The patch text of hunks: per hunk a header line "@@ -a,b +c,d @@" (1-based starts, ",1" left
// out, an empty range written "a,0" with a the position before it), then one line per run, " "
// kept, "-" removed, "+" inserted, each run percent-encoded except letters, digits, space and
// -_.!~*'();/?:@&=+$,#.
//
// Internal to the text patch (text_patch.h). Pure functions; thread-safe.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/patch/hunk.h"
#include "engine/sql/patch/text_patch.h"

namespace tolvane::sql::text_patch_detail {

std::string hunks_text(const std::vector<Hunk>& hunks);
// The text of the one hunk of a text replaced between a common start and end, from its bytes (each
// cut where characters start): `before` and `after` are its context (the last and first
// characters of those), `start` where the context begins, in characters; the same text
// hunks_text writes for that hunk.
std::string replaced_hunk_text(std::string_view before, std::string_view removed, std::string_view inserted,
                               std::string_view after, Index start);
// kMalformedPatch for a line that is no header or run, kInvalidInput for a bad percent escape.
std::expected<std::vector<Hunk>, TextPatchError> read_hunks(std::string_view patch);

}  // namespace tolvane::sql::text_patch_detail
