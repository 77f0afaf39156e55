// The text patch entries: decoding into characters, the diff and its clean-up, hunks and their
// patch text (text_diff.h, diff_cleanup.h, hunk.h, hunk_text.h, hunk_apply.h).
#include "engine/sql/patch/text_patch.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/sql/patch/diff_cleanup.h"
#include "engine/sql/patch/hunk.h"
#include "engine/sql/patch/hunk_apply.h"
#include "engine/sql/patch/hunk_text.h"
#include "engine/sql/patch/stretch_diff.h"
#include "engine/sql/patch/text_match.h"
#include "engine/sql/patch/text_diff.h"
#include "engine/sql/patch/unicode_text.h"
#include "engine/util/encoding.h"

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

namespace {

// Texts shorter than this (both together, in bytes) are diffed whole: they cost little either way.
constexpr std::size_t kStretchesFrom = 8192;

// Whether the end of `a` equals the start of `b` over some length cut where characters start in
// both, of `least` characters or more: rolling hashes of both, each match checked byte by byte,
// so it holds no copy and costs linear time.
bool overlaps_from(std::string_view a, std::string_view b, std::size_t least) {
  constexpr std::uint64_t kMod = (std::uint64_t{1} << 61) - 1;
  constexpr std::uint64_t kBase = 1000003;
  const auto mul = [](std::uint64_t x, std::uint64_t y) {
    const unsigned __int128 p = static_cast<unsigned __int128>(x) * y;
    std::uint64_t r = static_cast<std::uint64_t>(p & kMod) + static_cast<std::uint64_t>(p >> 61);
    return r >= kMod ? r - kMod : r;
  };
  const std::size_t most = std::min(a.size(), b.size());
  std::uint64_t end_of_a = 0;    // hash of a's last k bytes
  std::uint64_t start_of_b = 0;  // hash of b's first k bytes
  std::uint64_t power = 1;       // kBase^(k-1)
  std::size_t characters_of_b = 0;  // the characters starting among b's first k bytes
  for (std::size_t k = 1; k <= most; ++k) {
    start_of_b = (mul(start_of_b, kBase) + static_cast<unsigned char>(b[k - 1])) % kMod;
    if (k > 1) power = mul(power, kBase);
    end_of_a = (mul(static_cast<unsigned char>(a[a.size() - k]), power) + end_of_a) % kMod;
    if (starts_character(b, k - 1)) ++characters_of_b;
    if (characters_of_b >= least && end_of_a == start_of_b && starts_character(b, k) &&
        starts_character(a, a.size() - k) && a.substr(a.size() - k) == b.substr(0, k)) {
      return true;
    }
  }
  return false;
}

bool one_line_bytes(std::string_view t) {
  const std::size_t at = t.find('\n');
  return at == std::string_view::npos || at + 1 == t.size();
}

// The first and the last place where `pattern` (cut where characters start) stands in `text` as
// characters: a match of its bytes that starts and ends where characters of `text` start.
std::size_t first_place(std::string_view text, std::string_view pattern) {
  for (std::size_t p = text.find(pattern); p != std::string_view::npos; p = text.find(pattern, p + 1)) {
    if (starts_character(text, p) && starts_character(text, p + pattern.size())) return p;
  }
  return std::string_view::npos;
}
std::size_t last_place(std::string_view text, std::string_view pattern) {
  for (std::size_t p = text.rfind(pattern); p != std::string_view::npos; p = text.rfind(pattern, p - 1)) {
    if (starts_character(text, p) && starts_character(text, p + pattern.size())) return p;
    if (p == 0) break;
  }
  return std::string_view::npos;
}

// The context of the one hunk of `before`, as a hunk's context is found (hunk.cpp), in
// characters: widened while the hunk's text is not unique in the text and shorter than a match
// pattern, then a margin more. The bytes before and after the hunk's place (`start`, `length`
// bytes of `characters` characters).
std::pair<std::string_view, std::string_view> context_of(std::string_view before, std::size_t start,
                                                          std::size_t length, std::size_t characters_of_hunk) {
  constexpr std::size_t kWidest = kMatchMaxBits - kPatchMargin - kPatchMargin;
  const auto around = [&](std::size_t padding) {
    const std::size_t from = retreat(before, start, padding);
    const std::size_t to = advance(before, start + length, padding);
    return before.substr(from, to - from);
  };
  std::size_t padding = 0;
  if (characters_of_hunk < kWidest) {
    std::string_view pattern = around(0);
    while (characters(pattern) < kWidest && first_place(before, pattern) != last_place(before, pattern)) {
      padding += kPatchMargin;
      pattern = around(padding);
    }
  }
  padding += kPatchMargin;
  const std::size_t from = retreat(before, start, padding);
  const std::size_t to = advance(before, start + length, padding);
  return {before.substr(from, start - from), before.substr(start + length, to - start - length)};
}

// The patch of a text whose changed middle the search replaces whole (or only removes or only
// inserts, at its start or end), written straight from the texts' bytes, without decoding them
// whole: the common start and end are cut where characters start, the search reads only the
// characters it looks at, and the runs are written from their bytes (each character's escape is
// that of its bytes). The same text the general road writes, for the cases where that road
// writes exactly one hunk of one deletion and one insertion (or one of them) between the common
// start and end. Nothing when another case holds (the general road then).
// The common start and end of two texts, as the diff finds them over their characters: `n` bytes
// (`n_characters` characters) at the start, then `m` bytes at the end of what is left.
struct CommonEnds {
  std::size_t n = 0;
  std::size_t n_characters = 0;
  std::size_t m = 0;
};

CommonEnds common_ends(std::string_view before, std::string_view after) {
  CommonEnds out;
  std::size_t& n = out.n;
  while (n < before.size() && n < after.size()) {
    const Decoded a = decode_one(before, n);
    if (a.cp != decode_one(after, n).cp) break;  // one code point, one byte sequence
    n += a.bytes;
    ++out.n_characters;
  }
  std::size_t& m = out.m;
  while (before.size() - m > n && after.size() - m > n) {
    const std::size_t a = previous_character(before, before.size() - m);
    const std::size_t b = previous_character(after, after.size() - m);
    if (before.size() - a != after.size() - b || decode_one(before, a).cp != decode_one(after, b).cp) break;
    m = before.size() - a;
  }
  return out;
}

std::optional<std::string> replaced_patch(std::string_view before, std::string_view after,
                                          const std::function<bool()>& should_stop) {
  const bool ascii = util::is_ascii(before) && util::is_ascii(after);
  const auto [n, n_characters, m] = common_ends(before, after);
  const std::string_view removed = before.substr(n, before.size() - n - m);
  const std::string_view inserted = after.substr(n, after.size() - n - m);
  const std::size_t removed_characters = ascii ? removed.size() : characters(removed);
  const std::size_t inserted_characters = ascii ? inserted.size() : characters(inserted);
  // Each test below is one the general road makes before it searches or while it writes.
  if (removed.empty() || inserted.empty()) {
    // One run alone: between a common start and end it would slide to a word's edge.
    if (n > 0 && m > 0) return std::nullopt;
  } else {
    DiffBudget budget(should_stop);
    if (std::min(removed_characters, inserted_characters) < 2) return std::nullopt;  // one character
    if (static_cast<double>(removed_characters) * static_cast<double>(inserted_characters) <=
        static_cast<double>(budget.left())) {
      return std::nullopt;  // one text may lie within the other
    }
    if (removed_characters > 100 && inserted_characters > 100 &&
        !(one_line_bytes(removed) && one_line_bytes(inserted))) {
      return std::nullopt;  // compared line by line first
    }
    const bool no_snake = ascii ? search_finds_no_snake(removed, inserted, budget)
                                : search_finds_no_snake_in_characters(removed, inserted, budget);
    if (!no_snake) return std::nullopt;
    if (n > 0 || m > 0) {
      const std::size_t least = (std::min(removed_characters, inserted_characters) + 1) / 2;
      if (overlaps_from(removed, inserted, least) || overlaps_from(inserted, removed, least)) return std::nullopt;
    }
  }
  const auto [pre, post] = context_of(before, n, removed.size(), removed_characters);
  return replaced_hunk_text(pre, removed, inserted, post, static_cast<Index>(n_characters - characters(pre)));
}

// The patch of an edit between a long common start and end, decoding only the changed middle and
// a stretch of each common end around it: the diff cuts the common ends off before it searches,
// and no clean-up moves an edit further into a neighbouring run than the edit is long, so the
// stretches (longer than the middle by a margin) leave the runs as the whole texts give them. The
// one hunk's context is then found in the whole first text, from its bytes, as the general road
// finds it. Nothing when the stretches reach both texts' ends already (the general road costs
// the same then) or the runs make several hunks (the general road then).
std::optional<std::string> middle_patch(std::string_view before, std::string_view after,
                                        const std::function<bool()>& should_stop) {
  const auto [n, n_characters, m] = common_ends(before, after);
  const std::size_t middle = std::max(characters(before.substr(n, before.size() - n - m)),
                                      characters(after.substr(n, after.size() - n - m)));
  constexpr std::size_t kMargin = 64;  // past the widest context a hunk takes (a match pattern)
  const std::size_t stretch = middle + kMargin;
  const std::size_t from = retreat(before, n, stretch);  // common to both texts
  const std::size_t to_before = advance(before, before.size() - m, stretch);
  const std::size_t to_after = after.size() - (before.size() - to_before);
  if (from == 0 && to_before == before.size()) return std::nullopt;
  DiffBudget budget(should_stop);
  Diffs diffs = diff_taking(decode(before.substr(from, to_before - from)), decode(after.substr(from, to_after - from)),
                            true, budget);
  if (diffs.size() > 2) cleanup_semantic(diffs);
  // The runs the window cut short stay runs kept at both ends; between them, no kept run long
  // enough to end a hunk.
  const bool leads = from > 0;
  const bool trails = to_before < before.size();
  if (diffs.empty() || (leads && diffs.front().op != Op::kEqual) || (trails && diffs.back().op != Op::kEqual)) {
    return std::nullopt;
  }
  const std::size_t first = diffs.front().op == Op::kEqual ? 1 : 0;
  const std::size_t last = diffs.back().op == Op::kEqual && diffs.size() > first ? diffs.size() - 1 : diffs.size();
  if (first >= last) return std::nullopt;
  for (std::size_t x = first; x < last; ++x) {
    if (diffs[x].op == Op::kEqual && len(diffs[x].text) >= 2 * kPatchMargin) return std::nullopt;
  }
  Hunk hunk;
  const Index lead = first == 1 ? len(diffs.front().text) : 0;
  for (std::size_t x = first; x < last; ++x) {
    if (diffs[x].op != Op::kInsert) hunk.length1 += len(diffs[x].text);
    if (diffs[x].op != Op::kDelete) hunk.length2 += len(diffs[x].text);
    hunk.diffs.push_back(std::move(diffs[x]));
  }
  const std::size_t start = advance(before, from, static_cast<std::size_t>(lead));
  const std::size_t length = advance(before, start, static_cast<std::size_t>(hunk.length1)) - start;
  const auto [pre, post] = context_of(before, start, length, static_cast<std::size_t>(hunk.length1));
  const Index start_characters =
      static_cast<Index>(n_characters - characters(before.substr(from, n - from))) + lead;
  Text pre_text = decode(pre);
  Text post_text = decode(post);
  hunk.start1 = hunk.start2 = start_characters - len(pre_text);
  hunk.length1 += len(pre_text) + len(post_text);
  hunk.length2 += len(pre_text) + len(post_text);
  if (!pre_text.empty()) hunk.diffs.insert(hunk.diffs.begin(), {Op::kEqual, std::move(pre_text)});
  if (!post_text.empty()) hunk.diffs.push_back({Op::kEqual, std::move(post_text)});
  return hunks_text({std::move(hunk)});
}

// The text the hunks so far leave, as two pieces: the second text up to where the last hunk
// ended, then the first text from there (a kept run of at least a few characters starts the
// second piece in both texts, so the pieces read together as each reads alone).
struct Joined {
  std::string_view head;
  std::string_view tail;
  std::size_t size() const { return head.size() + tail.size(); }
  std::string bytes(std::size_t from, std::size_t to) const {
    std::string out;
    if (from < head.size()) out.append(head.substr(from, std::min(to, head.size()) - from));
    if (to > head.size()) {
      const std::size_t at = std::max(from, head.size()) - head.size();
      out.append(tail.substr(at, to - head.size() - at));
    }
    return out;
  }
};

// The first (or the last) place where `pattern` stands in the joined text as characters: within
// either piece, or across the join.
std::size_t joined_place(const Joined& t, std::string_view pattern, bool last) {
  const std::size_t h = t.head.size();
  const auto in_head = [&]() { return last ? last_place(t.head, pattern) : first_place(t.head, pattern); };
  const auto in_tail = [&]() {
    const std::size_t at = last ? last_place(t.tail, pattern) : first_place(t.tail, pattern);
    return at == std::string_view::npos ? at : h + at;
  };
  const auto across = [&]() -> std::size_t {
    if (pattern.size() < 2 || h == 0 || t.tail.empty()) return std::string_view::npos;
    // The bytes around the join, with a character's length more on each side (where the places'
    // ends are told).
    const std::size_t from = h > pattern.size() + 3 ? h - pattern.size() - 3 : 0;
    const std::string window = t.bytes(from, std::min(t.size(), h + pattern.size() + 3));
    std::size_t found = std::string_view::npos;
    for (std::size_t p = window.find(pattern); p != std::string::npos; p = window.find(pattern, p + 1)) {
      const std::size_t at = from + p;
      if (at >= h || at + pattern.size() <= h) continue;
      if ((from > 0 && p < 3) || !starts_character(window, p) || !starts_character(window, p + pattern.size())) continue;
      found = at;
      if (!last) break;
    }
    return found;
  };
  // In the order the places stand: the head's, those across the join, the tail's.
  std::size_t at = last ? in_tail() : in_head();
  if (at == std::string_view::npos) at = across();
  if (at == std::string_view::npos) at = last ? in_head() : in_tail();
  return at;
}

// context_of over the joined text: the same widening, its uniqueness asked of the whole joined
// text, its steps taken in the bytes around the hunk (no context reaches further).
std::pair<std::string, std::string> joined_context_of(const Joined& t, std::size_t start, std::size_t length,
                                                      std::size_t characters_of_hunk) {
  constexpr std::size_t kAround = 256;  // bytes: past the widest context of characters of four bytes
  const std::size_t from = start > kAround ? start - kAround : 0;
  const std::size_t to = std::min(t.size(), start + length + kAround);
  const std::string window = t.bytes(from, to);
  const std::size_t at = start - from;
  constexpr std::size_t kWidest = kMatchMaxBits - kPatchMargin - kPatchMargin;
  const auto around = [&](std::size_t padding) {
    const std::size_t a = retreat(window, at, padding);
    const std::size_t b = advance(window, at + length, padding);
    return std::string_view(window).substr(a, b - a);
  };
  std::size_t padding = 0;
  if (characters_of_hunk < kWidest) {
    std::string_view pattern = around(0);
    while (characters(pattern) < kWidest && joined_place(t, pattern, false) != joined_place(t, pattern, true)) {
      padding += kPatchMargin;
      pattern = around(padding);
    }
  }
  padding += kPatchMargin;
  const std::size_t a = retreat(window, at, padding);
  const std::size_t b = advance(window, at + length, padding);
  return {window.substr(a, at - a), window.substr(at + length, b - at - length)};
}

// The characters and the bytes a run of a cut diff stands for: its own, and those of its cuts.
struct RunSize {
  Index characters = 0;
  std::size_t bytes = 0;
};

RunSize size_of(const Text& run, const std::vector<Cut>& cuts) {
  RunSize out;
  std::string one;
  for (const char32_t c : run) {
    if (is_cut_mark(c)) {
      const Cut& cut = cuts[c - kCutMark];
      out.characters += cut.characters;
      out.bytes += cut.bytes;
      continue;
    }
    one.clear();
    encode_to(c, one);
    ++out.characters;
    out.bytes += one.size();
  }
  return out;
}

// The hunks of a cut diff, as make_hunks makes them from the whole diff: the same runs and counts,
// each hunk's context found, from the bytes, in the text the hunks before it leave (the first
// text, then the second one's start up to where the last hunk ended and the first one's rest,
// read as two pieces).
// Nothing when a hunk would hold a cut run.
std::optional<std::string> hunks_of_cut_diffs(std::string_view before, std::string_view after, CutDiffs cut) {
  Diffs& diffs = cut.diffs;
  std::vector<Hunk> hunks;
  Hunk hunk;
  Index count1 = 0, count2 = 0;
  std::size_t byte1 = 0, byte2 = 0;  // where the runs so far end in the first and the second text
  Joined prepatch{before, {}};
  std::size_t prepatch_from1 = 0;  // the byte of the first text where prepatch takes it up again
  std::size_t prepatch_to2 = 0;    // ... after this many bytes of the second text
  std::size_t hunk_byte = 0;       // the hunk's first text's start in prepatch, and its bytes
  std::size_t hunk_bytes = 0;
  const auto add_context = [&]() {
    const auto [pre, post] = joined_context_of(prepatch, hunk_byte, hunk_bytes, static_cast<std::size_t>(hunk.length1));
    Text prefix = decode(pre);
    Text suffix = decode(post);
    hunk.start1 -= len(prefix);
    hunk.start2 -= len(prefix);
    hunk.length1 += len(prefix) + len(suffix);
    hunk.length2 += len(prefix) + len(suffix);
    if (!prefix.empty()) hunk.diffs.insert(hunk.diffs.begin(), {Op::kEqual, std::move(prefix)});
    if (!suffix.empty()) hunk.diffs.push_back({Op::kEqual, std::move(suffix)});
  };
  for (std::size_t x = 0; x < diffs.size(); ++x) {
    Diff& d = diffs[x];
    const Op op = d.op;
    const RunSize size = size_of(d.text, cut.cuts);
    const Index length = size.characters;
    if (hunk.diffs.empty() && op != Op::kEqual) {
      hunk.start1 = count1;
      hunk.start2 = count2;
      hunk_byte = prepatch_to2 + (byte1 - prepatch_from1);
      hunk_bytes = 0;
    }
    const bool joins = op != Op::kEqual || (length <= 2 * kPatchMargin && !hunk.diffs.empty() && x + 1 != diffs.size());
    if (joins) {
      if (holds_cut_mark(d.text)) return std::nullopt;
      if (op != Op::kInsert) {
        hunk.length1 += length;
        hunk_bytes += size.bytes;
      }
      if (op != Op::kDelete) hunk.length2 += length;
      hunk.diffs.push_back(std::move(d));  // (runs are read once)
    }
    if (op == Op::kEqual && length >= 2 * kPatchMargin && !hunk.diffs.empty()) {
      add_context();
      hunks.push_back(std::move(hunk));
      hunk = Hunk();
      if (x + 1 != diffs.size()) {
        prepatch = Joined{after.substr(0, byte2), before.substr(byte1)};
        prepatch_from1 = byte1;
        prepatch_to2 = byte2;
      }
      count1 = count2;
    }
    if (op != Op::kInsert) {
      count1 += length;
      byte1 += size.bytes;
    }
    if (op != Op::kDelete) {
      count2 += length;
      byte2 += size.bytes;
    }
  }
  if (!hunk.diffs.empty()) {
    add_context();
    hunks.push_back(std::move(hunk));
  }
  return hunks_text(hunks);
}

// The patch of two long texts made from the stretches around their edits (stretch_diff.h): the
// runs the diff of the whole texts gives, with each long kept run between the edits cut down to
// its ends, cleaned up as the whole runs are, then written as hunks whose context is found in the
// bytes. A cut run's ends are kept longer than any edit may grow (and searched again with longer
// ends where one may grow past them); nothing when no run was cut (the general road holds no
// more then), an edit may grow past a few thousand characters, or the clean-ups may have read a
// cut run past its ends.
std::optional<std::string> stretches_patch(std::string_view before, std::string_view after,
                                           const std::function<bool()>& should_stop) {
  constexpr Index kLongestEdit = 8192;
  std::size_t keep = 256;
  for (int attempt = 0; attempt < 3; ++attempt) {
    DiffBudget budget(should_stop);
    CutDiffs cut = diff_of_stretches(before, after, keep, budget);
    if (cut.cuts.empty() || cut.unsure) return std::nullopt;
    const Index longest = std::max(cut.longest_edit, longest_edit_bound(cut.diffs));
    if (static_cast<Index>(keep) <= longest + 16) {
      if (longest > kLongestEdit) return std::nullopt;
      keep = static_cast<std::size_t>(longest) * 2 + 64;
      continue;
    }
    if (cut.diffs.size() > 2) cleanup_semantic(cut.diffs);
    if (!cut_runs_read_at_their_ends_only(cut.diffs)) return std::nullopt;
    return hunks_of_cut_diffs(before, after, std::move(cut));
  }
  return std::nullopt;
}

// The text a patch is applied to, read from its bytes in order, as the general road pads it: the
// characters given back by the hunks applied before, then the text's bytes, then the padding.
class PaddedReader {
 public:
  PaddedReader(std::string_view text, std::string padding) : text_(text), padding_(std::move(padding)) {}

  // Characters given back to be read again before the rest (they were written last).
  void give_back(std::string bytes) { back_ = std::move(bytes) + back_.substr(back_at_); back_at_ = 0; }

  // Appends the next `n` characters to `into`; false where fewer are left.
  bool take(std::size_t n, std::string& into) {
    n = take_from(back_, back_at_, n, into);
    n = take_from(text_, text_at_, n, into);
    n = take_from(padding_, padding_at_, n, into);
    return n == 0;
  }
  // Appends all that is left.
  void take_rest(std::string& into) {
    into.append(back_, back_at_);
    into.append(text_.substr(text_at_));
    into.append(padding_, padding_at_);
  }

 private:
  static std::size_t take_from(std::string_view from, std::size_t& at, std::size_t n, std::string& into) {
    const std::size_t to = advance(from, at, n);
    const std::size_t taken = characters(from.substr(at, to - at));
    into.append(from.substr(at, to - at));
    at = to;
    return n - taken;
  }

  std::string_view text_;
  std::string padding_;
  std::string back_;
  std::size_t text_at_ = 0;
  std::size_t padding_at_ = 0;
  std::size_t back_at_ = 0;
};

// `text` with the hunks applied, from its bytes, where each hunk, padded and cut into chunks as the
// general road does (hunk_apply.h), finds its text exactly at its own place, as the text stands
// after the chunks before it: the general road then takes that place at once and writes the
// chunk's second text over it, so only the chunks are decoded. A chunk may start a little before
// where the one before it ended (its context is that one's last characters): those are read again.
// Nothing where another case holds: a chunk matched elsewhere or fuzzily, one longer than a match
// pattern (a long deletion) or of no first text, or a text no longer than a pattern (the general
// road then).
std::optional<std::string> exact_hunks_applied(const std::vector<Hunk>& given, std::string_view text) {
  if (given.empty() || characters(text) <= static_cast<std::size_t>(kMatchMaxBits)) return std::nullopt;
  std::vector<Hunk> hunks = given;
  const std::string padding = encode(pad_and_chunk(hunks));
  PaddedReader reader(text, padding);
  std::string out = padding;
  Index out_characters = kPatchMargin;  // the characters of `out`: the text's start as the chunks so far leave it
  std::string place;
  for (const Hunk& h : hunks) {
    const Text text1 = text1_of(h.diffs);
    if (len(text1) > kMatchMaxBits || text1.empty() || h.start2 < 0) return std::nullopt;
    if (h.start2 < out_characters) {
      // Read again what the chunk before wrote of its place: only its context, never far back.
      const auto back = static_cast<std::size_t>(out_characters - h.start2);
      if (back > static_cast<std::size_t>(kMatchMaxBits)) return std::nullopt;
      const std::size_t from = retreat(out, out.size(), back);
      if (characters(std::string_view(out).substr(from)) != back) return std::nullopt;
      reader.give_back(out.substr(from));
      out.resize(from);
      out_characters = h.start2;
    }
    if (!reader.take(static_cast<std::size_t>(h.start2 - out_characters), out)) return std::nullopt;
    place.clear();
    if (!reader.take(text1.size(), place) || decode(place) != text1) return std::nullopt;
    const Text text2 = text2_of(h.diffs);
    out += encode(text2);
    out_characters = h.start2 + len(text2);
  }
  reader.take_rest(out);
  // The padding off both ends, as the general road cuts it.
  const std::size_t from = advance(out, 0, static_cast<std::size_t>(kPatchMargin));
  const std::size_t to = retreat(out, out.size(), static_cast<std::size_t>(kPatchMargin));
  if (to < from) return std::nullopt;
  out.erase(to);
  out.erase(0, from);
  return out;
}

}  // namespace

std::string text_patch_make(std::string_view before, std::string_view after,
                            const std::function<bool()>& should_stop) {
  if (before == after) return "";
  if (auto replaced = replaced_patch(before, after, should_stop)) return std::move(*replaced);
  if (auto middle = middle_patch(before, after, should_stop)) return std::move(*middle);
  if (before.size() + after.size() >= kStretchesFrom) {
    if (auto stretches = stretches_patch(before, after, should_stop)) return std::move(*stretches);
  }
  return text_patch_make_by_characters(before, after, should_stop);
}

std::optional<std::string> text_patch_make_by_stretches(std::string_view before, std::string_view after,
                                                        const std::function<bool()>& should_stop) {
  if (before == after) return "";
  return stretches_patch(before, after, should_stop);
}

std::string text_patch_make_by_characters(std::string_view before, std::string_view after,
                                          const std::function<bool()>& should_stop) {
  DiffBudget budget(should_stop);
  Diffs diffs = diff_taking(decode(before), decode(after), true, budget);
  // The efficiency clean-up that follows in the classic recipe changes nothing at edit cost 0.
  if (diffs.size() > 2) cleanup_semantic(diffs);
  // The first text again, from the runs that took it: one copy of each text at most is held.
  const Text a = text1_of(diffs);
  return hunks_text(make_hunks(a, std::move(diffs)));
}

std::expected<std::string, TextPatchError> text_patch_apply_by_characters(std::string_view patch, std::string_view text) {
  auto hunks = read_hunks(patch);
  if (!hunks) return std::unexpected(hunks.error());
  auto out = apply_hunks(std::move(*hunks), text);
  if (!out) return std::unexpected(out.error());
  return encode(*out);
}

std::expected<std::string, TextPatchError> text_patch_apply(std::string_view patch, std::string_view text) {
  auto hunks = read_hunks(patch);
  if (!hunks) return std::unexpected(hunks.error());
  if (auto exact = exact_hunks_applied(*hunks, text)) return std::move(*exact);
  auto out = apply_hunks(std::move(*hunks), text);
  if (!out) return std::unexpected(out.error());
  return encode(*out);
}

}  // namespace tolvane::sql
