#include "engine/sql/patch/text_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tolvane::sql {
namespace engine_sql_patch_text_patch_test {

std::string applied(std::string_view patch, std::string_view text) {
  const auto r = text_patch_apply(patch, text);
  return r ? *r : "error " + std::string(text_patch_error_name(r.error()));
}

TEST(TextPatch, PatchTextOfSmallChanges) {
  EXPECT_EQ(text_patch_make("hello", "hallo"), "@@ -1,5 +1,5 @@\n h\n-e\n+a\n llo\n");
  EXPECT_EQ(text_patch_make("same", "same"), "");
  EXPECT_EQ(text_patch_make("", "test"), "@@ -0,0 +1,4 @@\n+test\n");
  // Two hunks; the second one's start counts from the first one's result (rolling context).
  EXPECT_EQ(text_patch_make("That quick brown fox jumped over a lazy dog.",
                            "The quick brown fox jumps over the lazy dog."),
            "@@ -1,8 +1,7 @@\n Th\n-at\n+e\n  qui\n@@ -21,17 +21,18 @@\n jump\n-ed\n+s\n  over \n-a\n+the\n  laz\n");
  // Characters outside the plain set are percent-encoded, byte by byte.
  EXPECT_EQ(text_patch_make("a\nb", "a\nc"), "@@ -1,3 +1,3 @@\n a%0A\n-b\n+c\n");
  EXPECT_EQ(text_patch_make("x", "\xC3\xA9"), "@@ -1 +1 @@\n-x\n+%C3%A9\n");
}

TEST(TextPatch, ApplyFindsHunksNearTheirPlace) {
  const std::string patch = text_patch_make("The quick brown fox jumps over the lazy dog.",
                                            "That quick brown fox jumped over a lazy dog.");
  EXPECT_EQ(applied(patch, "The quick brown fox jumps over the lazy dog."),
            "That quick brown fox jumped over a lazy dog.");
  EXPECT_EQ(applied(patch, "The quick red rabbit jumps over the tired tiger."),
            "That quick red rabbit jumped over a tired tiger.");
  // Nothing matches: the text is left as it is.
  EXPECT_EQ(applied(patch, "I am the very model of a modern major general."),
            "I am the very model of a modern major general.");

  const std::string big = text_patch_make("x1234567890123456789012345678901234567890123456789012345678901234567890y", "xabcy");
  EXPECT_EQ(applied(big, "x123456789012345678901234567890-----++++++++++-----123456789012345678901234567890y"), "xabcy");
  // Too far from the deleted text: only the hunk that matched applies.
  EXPECT_EQ(applied(big, "x12345678901234567890---------------++++++++++---------------12345678901234567890y"),
            "xabc12345678901234567890---------------++++++++++---------------12345678901234567890y");

  EXPECT_EQ(applied(text_patch_make("", "test"), ""), "test");
  EXPECT_EQ(applied(text_patch_make("XY", "XtestY"), "XY"), "XtestY");
  EXPECT_EQ(applied(text_patch_make("y", "y123"), "x"), "x123");
  EXPECT_EQ(applied("", "unchanged"), "unchanged");
}

TEST(TextPatch, MakeThenApplyGivesTheNewText) {
  std::string long_before;
  std::string long_after;
  for (int i = 0; i < 40; ++i) {
    long_before += "line " + std::to_string(i) + " of the first text\n";
    long_after += (i % 7 == 3 ? "changed " : "line ") + std::to_string(i) + " of the first text\n";
  }
  long_after += "and one more line at the end\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"abc", ""},
      {"", "abc"},
      {"h\xC3\xA9llo w\xC3\xB6rld \xF0\x9F\x98\x80", "hallo world \xF0\x9F\x98\x80!"},
      {"100% sure & 50% certain", "100% sure, 20% certain\t#"},
      {"The cat sat on the mat.", "The dog sat on a mat!"},
      {std::string(200, 'a') + "middle" + std::string(200, 'b'), std::string(200, 'a') + "centre" + std::string(200, 'b')},
      {long_before, long_after},
      {"bad \xFF byte", "bad \xFF bytes \xC3"},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(applied(text_patch_make(before, after), before), after) << before << " -> " << after;
  }
}

TEST(TextPatch, UnreadablePatchTexts) {
  const struct {
    std::string_view patch;
    std::string_view error;
  } cases[] = {
      {"Bad\nPatch\n", "error MalformedPatch"},
      {"@@ -1 +1 @@\n*x\n", "error MalformedPatch"},
      {"@@ -a +1 @@\n", "error MalformedPatch"},
      {"@@ -1 +1\n", "error MalformedPatch"},
      {"@@ -1,99999999999999999999 +1 @@\n", "error MalformedPatch"},
      {"@@ -1 +1 @@\n+%ZZ\n", "error InvalidInput"},
      {"@@ -1 +1 @@\n+%4\n", "error InvalidInput"},
  };
  for (const auto& c : cases) EXPECT_EQ(applied(c.patch, "some text"), c.error) << c.patch;
  EXPECT_EQ(text_patch_error_name(TextPatchError::kPatternTooLong), "PatternTooLong");
}

TEST(TextPatch, HostileHeadersDoNotBreakApplication) {
  // Hunks whose places lie far outside the text are matched near the nearest end or passed over.
  EXPECT_EQ(applied("@@ -1000000,3 +1000000,3 @@\n-abc\n+xyz\n", "abc"), "xyz");
  EXPECT_TRUE(text_patch_apply("@@ -0,4 +0,1 @@\n-qqqq\n+z\n", "abc").has_value());
  EXPECT_TRUE(text_patch_apply("@@ -3,40 +1,0 @@\n-" + std::string(40, 'q') + "\n", "abc").has_value());
  EXPECT_EQ(applied("@@ -1,0 +1,1 @@\n+z\n", ""), "z");
}

// Random texts over a small alphabet (so that edits collide with repeats), with a fixed seed.
TEST(TextPatch, RandomEditsRoundTrip) {
  std::mt19937 rng(20261215);
  const std::string alphabet[] = {"a", "b", " ", "\n", "%", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  const auto random_text = [&](std::size_t max) {
    std::string out;
    const std::size_t n = rng() % (max + 1);
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % std::size(alphabet)];
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string before = random_text(round < 200 ? 20 : 300);
    std::string after = before;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = after.empty() ? 0 : rng() % after.size();
      // Cut only at character starts so that the texts stay valid UTF-8.
      std::size_t start = at;
      while (start > 0 && (static_cast<unsigned char>(after[start]) & 0xC0) == 0x80) --start;
      after.insert(start, random_text(6));
    }
    const std::string patch = text_patch_make(before, after);
    EXPECT_EQ(applied(patch, before), after) << patch;
    // Any patch applied to any text reads and runs to an end.
    EXPECT_TRUE(text_patch_apply(patch, random_text(40)).has_value());
  }
}

// A replaced text: its common start and end, then one deletion and one insertion, whatever its
// length; the search that finds no common run gives up within its bounded steps (before, a
// replaced text of 50 kB took seconds and a diff far below the budget's bound was refused).
TEST(TextPatch, AReplacedTextIsOneHunkWhateverItsLength) {
  for (const std::size_t n : {std::size_t{3000}, std::size_t{200000}}) {
    const std::string before = "<" + std::string(n, 'a') + ">";
    const std::string after = "<" + std::string(n, 'b') + ">";
    const std::string size = std::to_string(n + 2);
    EXPECT_EQ(text_patch_make(before, after),
              "@@ -1," + size + " +1," + size + " @@\n %3C\n-" + std::string(n, 'a') + "\n+" + std::string(n, 'b') +
                  "\n %3E\n")
        << n;
  }
}

// Texts with many scattered edits: past the search's steps what is left is replaced whole, so
// the patch is larger but applies all the same.
TEST(TextPatch, EditsPastTheSearchStepsStillApply) {
  std::mt19937 rng(7);
  std::string before(60000, 'a');
  for (char& c : before) c = static_cast<char>('a' + rng() % 4);
  std::string after = before;
  for (std::size_t at = 0; at < after.size(); at += 1 + rng() % 8) after[at] = static_cast<char>('a' + rng() % 4);
  const std::string patch = text_patch_make(before, after);
  EXPECT_EQ(applied(patch, before), after);
}

// The diff asks whether to stop as it searches, and stops when told: the patch still applies.
TEST(TextPatch, TheSearchStopsWhenAskedAndThePatchStillApplies) {
  std::mt19937 rng(11);
  std::string before(20000, 'a');
  for (char& c : before) c = static_cast<char>('a' + rng() % 3);
  std::string after(20000, 'a');
  for (char& c : after) c = static_cast<char>('a' + rng() % 3);
  int asked = 0;
  const std::string whole = text_patch_make(before, after, [&] {
    ++asked;
    return false;
  });
  EXPECT_GT(asked, 2) << "a long search looks more than once";
  EXPECT_EQ(applied(whole, before), after);
  int asked_again = 0;
  const std::string stopped = text_patch_make(before, after, [&] { return ++asked_again == 2; });
  EXPECT_EQ(asked_again, 2) << "nothing is asked once told to stop";
  EXPECT_EQ(applied(stopped, before), after);
}

// A replaced ASCII text is written straight from its bytes; the patch is the one made over its
// characters, whatever the common start and end, the overlap of the two middles, their lines
// and lengths (seeded; the seed is printed on failure).
TEST(TextPatch, AReplacedTextWrittenFromItsBytesIsThePatchOfItsCharacters) {
  std::mt19937 rng(151);
  const auto piece = [&](std::size_t n, const char* alphabet, std::size_t letters) {
    std::string out(n, 'a');
    for (char& c : out) c = alphabet[rng() % letters];
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    const std::size_t scale = round % 3 == 0 ? 6000 : 400;
    const std::string start = piece(rng() % 12, "ab\n<", 4);
    const std::string end = piece(rng() % 12, "ab\n>", 4);
    // Middles over disjoint or shared alphabets, now and then overlapping or holding lines.
    std::string removed = piece(1 + rng() % scale, "xyz", round % 4 == 0 ? 3 : 2);
    std::string inserted = piece(1 + rng() % scale, round % 5 == 0 ? "xyz" : "pq%", 3);
    if (round % 7 == 0) inserted = removed.substr(removed.size() / 2) + inserted;
    if (round % 11 == 0) removed += "\n" + piece(50 + rng() % 200, "xy", 2);
    // Now and then one side only: a removal or an insertion at the start, the end or inside.
    if (round % 6 == 1) inserted.clear();
    if (round % 6 == 2) removed.clear();
    const std::string before = (round % 12 < 6 ? start : "") + removed + end;
    const std::string after = (round % 12 < 6 ? start : "") + inserted + end;
    EXPECT_EQ(text_patch_make(before, after), text_patch_make_by_characters(before, after))
        << "round " << round << " (seed 151)";
  }
}

// The same over texts of characters of every length, and bytes that are no valid UTF-8 (a lone
// continuation byte, a cut sequence, a byte no sequence starts with), which read as characters of
// their own: the byte road cuts the common start and end where characters start and counts
// characters as the character road does (seeded; the seed is printed on failure).
TEST(TextPatch, AReplacedTextOfAnyCharactersWrittenFromItsBytesIsThePatchOfItsCharacters) {
  std::mt19937 rng(1512);
  const auto piece = [&](std::size_t n, const std::vector<std::string>& alphabet) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
  };
  const std::vector<std::string> ends = {"a", "\n", "\xC3\xA9", "\xE2\x82\xAC", "<"};
  const std::vector<std::string> olds = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "x"};
  const std::vector<std::string> news = {"\xC3\xA8", "\xE2\x82\xAD", "\xF0\x9F\x98\x81", "%"};
  const std::vector<std::string> raw = {"\xA9", "\xC3", "\xFF", "\xE2\x82", "\xC3\xA9", "b"};
  for (int round = 0; round < 300; ++round) {
    const std::size_t scale = round % 3 == 0 ? 3000 : 200;
    const bool broken = round % 4 == 3;
    const std::string start = piece(rng() % 8, broken ? raw : ends);
    const std::string end = piece(rng() % 8, broken ? raw : ends);
    std::string removed = piece(1 + rng() % scale, broken ? raw : olds);
    std::string inserted = piece(1 + rng() % scale, round % 5 == 0 ? olds : news);
    if (round % 7 == 0) inserted = removed.substr(removed.size() / 2) + inserted;
    if (round % 11 == 0) removed += "\n" + piece(50 + rng() % 200, olds);
    if (round % 6 == 1) inserted.clear();
    if (round % 6 == 2) removed.clear();
    const std::string before = (round % 12 < 6 ? start : "") + removed + end;
    const std::string after = (round % 12 < 6 ? start : "") + inserted + end;
    EXPECT_EQ(text_patch_make(before, after), text_patch_make_by_characters(before, after))
        << "round " << round << " (seed 1512)";
    if (HasFailure()) return;
  }
}

// An edit between a long common start and end is made from the changed middle and a stretch of
// each end around it: the patch is the one made over the whole texts' characters, whatever the
// ends repeat (runs the clean-ups may slide an edit along, lines, characters of several bytes,
// bytes that are no UTF-8), and applies (seeded; the seed is printed on failure).
TEST(TextPatch, AnEditInsideLongCommonEndsIsThePatchOfTheWholeTexts) {
  std::mt19937 rng(4242);
  const std::vector<std::vector<std::string>> alphabets = {
      {"a"}, {"a", "b"}, {"ab", "ab", "c"}, {"a", " ", "\n", "b"}, {"\xC3\xA9", "\xE2\x82\xAC", "x"}, {"\xA9", "\xC3", "b"}};
  const auto piece = [&](std::size_t n, const std::vector<std::string>& alphabet) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
  };
  for (int round = 0; round < 400; ++round) {
    const std::vector<std::string>& alphabet = alphabets[static_cast<std::size_t>(round) % alphabets.size()];
    const std::string start = piece(200 + rng() % 3000, alphabet);
    const std::string end = piece(200 + rng() % 3000, alphabet);
    // One to three small edits close together: removed, inserted or replaced runs, of the ends'
    // alphabet or not.
    std::string removed, inserted;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      const std::vector<std::string>& own = rng() % 2 ? alphabet : alphabets[rng() % alphabets.size()];
      if (rng() % 3 != 0) removed += piece(rng() % 6, own);
      if (rng() % 3 != 0) inserted += piece(rng() % 6, own);
      const std::string kept = piece(rng() % 10, alphabet);
      removed += kept;
      inserted += kept;
    }
    const std::string before = start + removed + end;
    const std::string after = start + inserted + end;
    const std::string patch = text_patch_make(before, after);
    EXPECT_EQ(patch, text_patch_make_by_characters(before, after)) << "round " << round << " (seed 4242)";
    EXPECT_EQ(applied(patch, before), after) << "round " << round << " (seed 4242)";
    if (HasFailure()) return;
  }
}

// Edits apart in a long text, at both its ends, side by side or many, are made from the stretches
// around them: the patch is the one made over the whole texts' characters, whatever the texts
// repeat (runs the clean-ups may slide an edit along, lines, characters of several bytes, bytes
// that are no UTF-8), equal or empty texts included, and applies (seeded; the seed is printed on
// failure).
TEST(TextPatch, EditsApartInALongTextAreThePatchOfTheWholeTexts) {
  std::mt19937 rng(4545);
  const std::vector<std::vector<std::string>> alphabets = {
      {"abcdefghij"}, {"a", "b"}, {"ab", "ab", "c", "d", "e"}, {"the ", "cat ", "sat ", "on ", "mat "},
      {"a", " ", "\n", "b", "c"}, {"\xC3\xA9", "\xE2\x82\xAC", "x", "\xF0\x9F\x98\x80"}, {"\xA9", "\xC3", "b", "q"},
      {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-"}};
  const auto piece = [&](std::size_t n, const std::vector<std::string>& alphabet) {
    std::string out;
    while (out.size() < n) out += alphabet[rng() % alphabet.size()];
    return out;
  };
  std::size_t by_stretches = 0;
  for (int round = 0; round < 240; ++round) {
    const std::vector<std::string>& alphabet = alphabets[static_cast<std::size_t>(round) % alphabets.size()];
    const std::size_t size = round % 20 == 0 ? rng() % 50 : 4000 + rng() % 16000;
    const std::string before = piece(size, alphabet);
    std::string after = before;
    // Edits of up to five characters removed and inserted, of the text's alphabet or another:
    // none, one at each end, a few far apart, a few side by side, or many.
    const unsigned kind = static_cast<unsigned>(rng() % 5);
    const std::size_t edits = kind == 0 ? 0 : kind == 1 ? 2 : kind == 4 ? 10 + rng() % 30 : 2 + rng() % 3;
    std::size_t near = rng() % (after.size() + 1);
    for (std::size_t e = 0; e < edits; ++e) {
      std::size_t at = kind == 1 ? (e == 0 ? 0 : after.size()) : kind == 3 ? near + rng() % 20 : rng() % (after.size() + 1);
      at = std::min(at, after.size());
      const std::vector<std::string>& own = rng() % 3 == 0 ? alphabets[rng() % alphabets.size()] : alphabet;
      std::size_t cut = std::min<std::size_t>(rng() % 6, after.size() - at);
      if (kind == 1 && e == 1) {  // the last characters
        cut = std::min<std::size_t>(1 + rng() % 5, after.size());
        at = after.size() - cut;
      }
      after = after.substr(0, at) + piece(rng() % 6, own) + after.substr(at + cut);
      near = std::min(near, after.size());
    }
    const std::string whole = text_patch_make_by_characters(before, after);
    const std::optional<std::string> stretches = text_patch_make_by_stretches(before, after);
    if (stretches) {
      ++by_stretches;
      EXPECT_EQ(*stretches, whole) << "round " << round << " (seed 4545)";
    }
    const std::string patch = text_patch_make(before, after);
    EXPECT_EQ(patch, whole) << "round " << round << " (seed 4545)";
    EXPECT_EQ(applied(patch, before), after) << "round " << round << " (seed 4545)";
    if (HasFailure()) return;
  }
  // Most rounds of long texts are made from their stretches.
  EXPECT_GT(by_stretches, 120u);
}

// A patch whose hunks each find their text at their own place is applied from the text's bytes;
// the text is the one the general road gives over the whole text's characters, whatever the
// patch: made from the text itself (every hunk exact, at the start, inside or at the end), made
// from another text near it (hunks matched elsewhere or fuzzily), of many hunks or long ones
// (seeded; the seed is printed on failure).
TEST(TextPatch, APatchAppliedFromTheBytesIsThePatchAppliedOverTheCharacters) {
  std::mt19937 rng(4343);
  const std::vector<std::vector<std::string>> alphabets = {
      {"a", "b", "c", "d"}, {"ab", "c", " ", "\n"}, {"\xC3\xA9", "\xE2\x82\xAC", "x", "y"}, {"\xA9", "\xC3", "b", "q"}};
  const auto piece = [&](std::size_t n, const std::vector<std::string>& alphabet) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
  };
  // `text` with a few runs replaced by others: at random places, or at its very start and end.
  const auto edited = [&](const std::string& text, const std::vector<std::string>& alphabet) {
    std::string out = text;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = out.empty() ? 0 : rng() % out.size();
      if (rng() % 5 == 0) at = rng() % 2 ? 0 : out.size();
      const std::size_t cut = std::min<std::size_t>(rng() % (rng() % 4 == 0 ? 60 : 6), out.size() - at);
      out = out.substr(0, at) + piece(rng() % (rng() % 4 == 0 ? 60 : 6), alphabet) + out.substr(at + cut);
    }
    return out;
  };
  std::size_t compared = 0;
  for (int round = 0; round < 400; ++round) {
    const std::vector<std::string>& alphabet = alphabets[static_cast<std::size_t>(round) % alphabets.size()];
    const std::string before = piece(rng() % (round % 3 == 0 ? 40 : 3000), alphabet);
    const std::string after = edited(before, alphabet);
    const std::string patch = text_patch_make(before, after);
    // Applied to its own text, and to a text edited apart from it.
    for (const std::string& text : {before, edited(before, alphabet)}) {
      const auto fast = text_patch_apply(patch, text);
      const auto whole = text_patch_apply_by_characters(patch, text);
      ASSERT_EQ(fast.has_value(), whole.has_value()) << "round " << round << " (seed 4343)";
      if (fast) EXPECT_EQ(*fast, *whole) << "round " << round << " (seed 4343)";
      ++compared;
    }
    EXPECT_EQ(text_patch_apply(patch, before).value_or("(failed)"), after) << "round " << round << " (seed 4343)";
    if (HasFailure()) return;
  }
  EXPECT_EQ(compared, 800u);
}

// A hunk at the very start or end of a text takes the padding of the general road as its outer
// context: texts made of the padding's own characters meet it wherever the hunk stands.
TEST(TextPatch, HunksAtTheTextsEndsAppliedFromTheBytesAreTheHunksAppliedOverTheCharacters) {
  std::mt19937 rng(4444);
  const std::vector<std::string> alphabet = {"\x01", "\x02", "\x03", "\x04", "a"};
  const auto piece = [&](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string before = piece(40 + rng() % 200);
    std::string after = before;
    // An edit at the start, at the end, or both, of up to three characters each.
    const unsigned where = 1 + static_cast<unsigned>(rng() % 3);
    if ((where & 1U) != 0) after = piece(rng() % 4) + after.substr(std::min<std::size_t>(rng() % 4, after.size()));
    if ((where & 2U) != 0) after = after.substr(0, after.size() - std::min<std::size_t>(rng() % 4, after.size())) + piece(rng() % 4);
    const std::string patch = text_patch_make(before, after);
    for (const std::string& text : {before, "\x03" + before, before + "\x01", "a" + before.substr(1)}) {
      const auto fast = text_patch_apply(patch, text);
      const auto whole = text_patch_apply_by_characters(patch, text);
      ASSERT_EQ(fast.has_value(), whole.has_value()) << "round " << round << " (seed 4444)";
      if (fast) EXPECT_EQ(*fast, *whole) << "round " << round << " (seed 4444)";
    }
    EXPECT_EQ(text_patch_apply(patch, before).value_or("(failed)"), after) << "round " << round << " (seed 4444)";
    if (HasFailure()) return;
  }
}

// A hunk longer than a match pattern is cut into chunks by the general road, and applied from the
// bytes chunk by chunk, each chunk's context read again from the one before it: long edits (a few
// of 20 to 150 characters replaced, inserted or deleted, some at the text's very ends) give the
// text the general road gives, on the patch's own text and on one edited apart from it (seeded).
TEST(TextPatch, LongHunksAppliedFromTheBytesAreTheHunksAppliedOverTheCharacters) {
  std::mt19937 rng(4545);
  const std::vector<std::vector<std::string>> alphabets = {
      {"a", "b", "c", "d", "e", "f", "g", "h"}, {"\xC3\xA9", "\xE2\x82\xAC", "x", "y", "z"}, {"\x01", "\x02", "\x03", "\x04", "a"}};
  const auto piece = [&](std::size_t n, const std::vector<std::string>& alphabet) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += alphabet[rng() % alphabet.size()];
    return out;
  };
  const auto edited = [&](const std::string& text, const std::vector<std::string>& alphabet, std::size_t longest) {
    std::string out = text;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = out.empty() ? 0 : rng() % out.size();
      if (rng() % 4 == 0) at = rng() % 2 ? 0 : out.size();
      const std::size_t cut = std::min<std::size_t>(rng() % 3 == 0 ? 0 : rng() % longest, out.size() - at);
      out = out.substr(0, at) + piece(rng() % 3 == 0 ? 0 : rng() % longest, alphabet) + out.substr(at + cut);
    }
    return out;
  };
  std::size_t long_hunks = 0;
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::string>& alphabet = alphabets[static_cast<std::size_t>(round) % alphabets.size()];
    const std::string before = piece(200 + rng() % 3000, alphabet);
    const std::string after = edited(before, alphabet, 20 + rng() % 130);
    const std::string patch = text_patch_make(before, after);
    for (std::size_t at = patch.find("@@ -"); at != std::string::npos; at = patch.find("@@ -", at + 1)) {
      const std::size_t comma = patch.find(',', at);
      if (comma != std::string::npos && comma < patch.find(' ', at + 3) && std::stoul(patch.substr(comma + 1)) > 32) ++long_hunks;
    }
    for (const std::string& text : {before, edited(before, alphabet, 8)}) {
      const auto fast = text_patch_apply(patch, text);
      const auto whole = text_patch_apply_by_characters(patch, text);
      ASSERT_EQ(fast.has_value(), whole.has_value()) << "round " << round << " (seed 4545)";
      if (fast) EXPECT_EQ(*fast, *whole) << "round " << round << " (seed 4545)";
    }
    EXPECT_EQ(text_patch_apply(patch, before).value_or("(failed)"), after) << "round " << round << " (seed 4545)";
    if (HasFailure()) return;
  }
  EXPECT_GT(long_hunks, 100u);
}

}  // namespace engine_sql_patch_text_patch_test
}  // namespace tolvane::sql
