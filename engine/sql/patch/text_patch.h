// Text patches: the difference between two texts as patch text, and its application to a text.
//
// The algorithm is the well-known diff, match and patch trio (Myers' bisection, semantic clean-up,
// fuzzy bitap matching of each hunk near its expected place). It runs with no time limit but a
// bounded search (text_diff.h: minimal for texts of a few thousand changed characters, past that
// what is left unsearched is replaced whole) and stops searching when asked, with match
// distance 1000, match threshold 0.5, patch margin 4, 32-character match patterns, delete
// threshold 0.5 and edit cost 0. Texts are handled as Unicode characters (a byte that is not
// valid UTF-8 is kept as it is and counts as one character), so offsets in a patch count
// characters and no patch ever cuts a character in two.
//
// Patch text: per hunk a line "@@ -a,b +c,d @@" (1-based starts; ",1" left out, an empty range
// written "a,0" with a the position before it), then one line per run, " " kept, "-" removed,
// "+" inserted, each run percent-encoded except letters, digits, space and -_.!~*'();/?:@&=+$,#.
//
// Pure functions; any thread may call them.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::sql {

enum class TextPatchError : unsigned char { kInvalidInput, kMalformedPatch, kPatternTooLong };

// "InvalidInput", "MalformedPatch", "PatternTooLong".
std::string_view text_patch_error_name(TextPatchError error);

// The patch text that turns `before` into `after` (empty when they are equal). `should_stop` is
// asked every few thousand steps of the search; once it answers true, what is still unsearched
// is replaced whole, so the patch still applies and comes at once.
std::string text_patch_make(std::string_view before, std::string_view after,
                            const std::function<bool()>& should_stop = {});

// The same patch, always made over the decoded characters (a text replaced between a common start
// and end is otherwise written straight from its bytes, whatever its characters): the two agree,
// and tests compare them.
std::string text_patch_make_by_characters(std::string_view before, std::string_view after,
                                          const std::function<bool()>& should_stop = {});

// The same patch, made from the stretches around the edits: the long kept runs between them are
// read from the bytes and held by their ends only, so a few small edits far apart in a long text
// cost their stretches. Nothing where that road cannot show that its patch is the one the whole
// texts give (text_patch_make then takes the general road); tests compare the two.
std::optional<std::string> text_patch_make_by_stretches(std::string_view before, std::string_view after,
                                                        const std::function<bool()>& should_stop = {});

// `text` with the hunks of `patch` applied; hunks that match nowhere near their place are passed
// over. Fails only when the patch text cannot be read. Hunks that each find their text exactly at
// their place (a hunk longer than a match pattern: each of the chunks it is cut into) are applied
// from the text's bytes, decoding only the hunks.
std::expected<std::string, TextPatchError> text_patch_apply(std::string_view patch, std::string_view text);

// The same, always over the whole text decoded into characters: the two agree, and tests compare
// them.
std::expected<std::string, TextPatchError> text_patch_apply_by_characters(std::string_view patch,
                                                                          std::string_view text);

}  // namespace tolvane::sql
