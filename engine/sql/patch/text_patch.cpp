// The text patch entries: decoding into characters, the diff and its clean-up, hunks and their
// patch text (text_diff.h, diff_cleanup.h, hunk.h, hunk_text.h, hunk_apply.h).
#include "engine/sql/patch/text_patch.h"

#include <utility>

#include "engine/sql/patch/diff_cleanup.h"
#include "engine/sql/patch/hunk.h"
#include "engine/sql/patch/hunk_apply.h"
#include "engine/sql/patch/hunk_text.h"
#include "engine/sql/patch/text_diff.h"
#include "engine/sql/patch/unicode_text.h"

namespace tolvane::sql {

using namespace text_patch_detail;

std::string_view text_patch_error_name(TextPatchError error) {
  switch (error) {
    case TextPatchError::kInvalidInput:
      return "InvalidInput";
    case TextPatchError::kMalformedPatch:
      return "MalformedPatch";
    case TextPatchError::kPatternTooLong:
      return "PatternTooLong";
  }
  return "InvalidInput";
}

std::string text_patch_make(std::string_view before, std::string_view after) {
  const Text a = decode(before);
  const Text b = decode(after);
  Diffs diffs = diff_main(a, b, true);
  // The efficiency clean-up that follows in the classic recipe changes nothing at edit cost 0.
  if (diffs.size() > 2) cleanup_semantic(diffs);
  return hunks_text(make_hunks(a, diffs));
}

std::expected<std::string, TextPatchError> text_patch_apply(std::string_view patch, std::string_view text) {
  auto hunks = read_hunks(patch);
  if (!hunks) return std::unexpected(hunks.error());
  auto out = apply_hunks(std::move(*hunks), decode(text));
  if (!out) return std::unexpected(out.error());
  return encode(*out);
}

}  // namespace tolvane::sql
