// The in-place reader of plain stored values over bytes of the stored layout: each kind's head,
// a record walked entry by entry, and the bytes it must leave to the decoder (other kinds, damage,
// nesting past the decoder's limit, text that is not UTF-8).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/reader.h"

namespace tolvane::sql::stored {
namespace engine_sql_stored_plain_form_test {

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text_bytes(const std::string& s) {
  Bytes out{static_cast<std::uint8_t>(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}
Bytes strand(const std::string& s) { return cat({{0x01, 0x04, 0x01}, text_bytes(s)}); }
Bytes integer(std::uint8_t zigzag) { return {0x01, 0x03, 0x01, 0x00, zigzag}; }
Bytes object(std::initializer_list<std::pair<std::string, Bytes>> entries) {
  Bytes out{0x01, 0x09, 0x01, static_cast<std::uint8_t>(entries.size())};
  for (const auto& [k, v] : entries) out = cat({out, text_bytes(k), v});
  return out;
}
Bytes array(std::initializer_list<Bytes> items) {
  Bytes out{0x01, 0x08, 0x01, static_cast<std::uint8_t>(items.size())};
  for (const Bytes& v : items) out = cat({out, v});
  return out;
}
// `inner` inside arrays of one value each, `levels` deep.
Bytes nested(int levels, const Bytes& inner) {
  Bytes out;
  for (int i = 0; i < levels; ++i) out.insert(out.end(), {0x01, 0x08, 0x01, 0x01});
  return cat({out, inner});
}

// The head's texts point into the bytes, which the cases keep for as long as they read them.
PlainHead head_of(const Bytes& b, bool& read, bool& whole, bool plain_texts = false) {
  PlainCursor c(b, plain_texts);
  PlainHead h;
  read = c.head(h);
  whole = c.at_end();
  return h;
}

TEST(PlainForm, ReadsEachKindsHead) {
  bool read = false, whole = false;
  EXPECT_EQ(head_of({0x01, 0x00}, read, whole).kind, PlainKind::None);
  EXPECT_TRUE(read && whole);
  EXPECT_EQ(head_of({0x01, 0x01}, read, whole).kind, PlainKind::Null);
  EXPECT_TRUE(read && whole);
  PlainHead h = head_of({0x01, 0x02, 0x01}, read, whole);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Bool && h.boolean);
  h = head_of(integer(0x0A), read, whole);  // 5, zigzag
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Int && h.integer == 5);
  h = head_of(integer(0x03), read, whole);  // -2
  EXPECT_TRUE(read && whole && h.integer == -2);
  h = head_of({0x01, 0x03, 0x01, 0x00, 0xFB, 0x34, 0x12}, read, whole);  // a two-byte varint
  EXPECT_TRUE(read && whole && h.integer == 0x1234 / 2);
  h = head_of({0x01, 0x03, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, read, whole);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Float && h.real == 1.5);
  const Bytes text = strand("h\xC3\xA9llo");
  h = head_of(text, read, whole);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Strand && h.text == "h\xC3\xA9llo");
  const Bytes thing = cat({{0x01, 0x0C, 0x01}, text_bytes("room"), {0x01, 0x01}, text_bytes("r1")});
  h = head_of(thing, read, whole);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Thing && h.table == "room" && h.text_id && h.text == "r1");
  const Bytes numbered = cat({{0x01, 0x0C, 0x01}, text_bytes("room"), {0x01, 0x00, 0x0E}});
  h = head_of(numbered, read, whole);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Thing && !h.text_id && h.integer == 7);
}

TEST(PlainForm, WalksARecordEntryByEntry) {
  const Bytes b = object({{"cams", array({strand("a"), integer(2)})}, {"name", strand("hall")}});
  PlainCursor c(b);
  PlainHead h;
  ASSERT_TRUE(c.head(h));
  ASSERT_EQ(h.kind, PlainKind::Object);
  ASSERT_EQ(h.count, 2u);
  std::string_view k;
  ASSERT_TRUE(c.key(k));
  EXPECT_EQ(k, "cams");
  const PlainCursor::Mark cams = c.mark();
  ASSERT_TRUE(c.skip());
  ASSERT_TRUE(c.key(k));
  EXPECT_EQ(k, "name");
  ASSERT_TRUE(c.head(h));
  EXPECT_EQ(h.text, "hall");
  c.close();
  EXPECT_TRUE(c.at_end());
  // Back to a mark: the list read item by item.
  c.seek(cams);
  ASSERT_TRUE(c.head(h));
  ASSERT_EQ(h.kind, PlainKind::Array);
  ASSERT_EQ(h.count, 2u);
  PlainHead item;
  ASSERT_TRUE(c.head(item));
  EXPECT_EQ(item.text, "a");
  ASSERT_TRUE(c.head(item));
  EXPECT_EQ(item.integer, 1);
  c.close();
  EXPECT_TRUE(plain_record_within(b, 3, "__"));
}

TEST(PlainForm, LeavesToTheDecoderWhatIsNotPlainOrWhole) {
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"a datetime", {0x01, 0x0A, 0x01, 0x00, 0x00}},
      {"a bool past one", {0x01, 0x02, 0x02}},
      {"a revision of 2", {0x02, 0x00}},
      {"a number of another kind", {0x01, 0x03, 0x01, 0x02, 0x00}},
      {"a text past the end", {0x01, 0x04, 0x01, 0x05, 'a'}},
      {"a text that is not UTF-8", cat({{0x01, 0x04, 0x01}, {0x02, 0xC3, 0x28}})},
      {"a key that is not UTF-8", {0x01, 0x09, 0x01, 0x01, 0x01, 0xFF, 0x01, 0x00}},
      {"a list short of its items", {0x01, 0x08, 0x01, 0x02, 0x01, 0x00}},
      {"a record id of a generated id", cat({{0x01, 0x0C, 0x01}, text_bytes("t"), {0x01, 0x05}})},
      {"a 128-bit varint", {0x01, 0x03, 0x01, 0x00, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    PlainCursor cursor(c.bytes);
    EXPECT_FALSE(cursor.skip()) << c.name;
  }
  // Nesting: the decoder opens two levels a list; past kMaxNesting it refuses, and so does this.
  EXPECT_TRUE(PlainCursor(nested(kMaxNesting / 2 - 1, {0x01, 0x00})).skip());
  EXPECT_FALSE(PlainCursor(nested(kMaxNesting / 2, {0x01, 0x00})).skip());
}

// Texts of every short length, read word by word: a byte that is not UTF-8 is found wherever it
// stands, and what is UTF-8 (ASCII, or a letter of two bytes anywhere) reads.
TEST(PlainForm, ATextIsCheckedAtEveryByteWhateverItsLength) {
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string ascii(n, 'a');
    bool read = false, whole = false;
    const Bytes plain = strand(ascii);
    EXPECT_EQ(head_of(plain, read, whole).text, ascii) << n;
    EXPECT_TRUE(read && whole) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string bad = ascii;
      bad[at] = '\xFF';
      EXPECT_FALSE(PlainCursor(strand(bad)).skip()) << n << " at " << at;
      if (at + 1 < n) {
        std::string letter = ascii;
        letter[at] = '\xC3';
        letter[at + 1] = '\xA9';
        EXPECT_TRUE(PlainCursor(strand(letter)).skip()) << n << " at " << at;
      }
    }
  }
}

TEST(PlainForm, ARecordIsItsOwnAnswerOnlyWithinItsLevelsAndWithoutTheMarker) {
  const Bytes flat = object({{"a", integer(2)}});
  const Bytes deep = object({{"a", array({array({integer(2)})})}});
  EXPECT_TRUE(plain_record_within(flat, 2, "__"));
  EXPECT_FALSE(plain_record_within(flat, 1, "__"));
  EXPECT_TRUE(plain_record_within(deep, 4, "__"));
  EXPECT_FALSE(plain_record_within(deep, 3, "__"));
  EXPECT_FALSE(plain_record_within(object({{"__", {0x01, 0x02, 0x01}}}), 8, "__"));
  EXPECT_FALSE(plain_record_within(strand("not a record"), 8, "__"));
  EXPECT_FALSE(plain_record_within(cat({flat, {0x00}}), 8, "__"));  // bytes after it
}

// Texts of every length up to three words, with the byte that decides at every place: a text is
// taken whole where it is UTF-8, refused where one byte is not, wherever that byte falls.
TEST(PlainForm, ChecksEveryByteOfATextWhateverItsLength) {
  for (std::size_t size = 0; size <= 24; ++size) {
    const std::string plain(size, 'k');
    bool read = false, whole = false;
    const Bytes ascii = strand(plain);
    PlainHead h = head_of(ascii, read, whole);
    EXPECT_TRUE(read && whole && h.text == plain) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string bad = plain;
      bad[at] = '\xFF';
      head_of(strand(bad), read, whole);
      EXPECT_FALSE(read) << "0xFF at " << at << " of " << size;
      bad[at] = '\x80';  // a continuation byte alone
      head_of(strand(bad), read, whole);
      EXPECT_FALSE(read) << "0x80 at " << at << " of " << size;
      // The same length of text with a two-byte letter ending at `at`.
      if (at > 0) {
        std::string accented = plain;
        accented[at - 1] = '\xC3';
        accented[at] = '\xA9';
        const Bytes good = strand(accented);
        h = head_of(good, read, whole);
        EXPECT_TRUE(read && whole && h.text == accented) << "a letter at " << at << " of " << size;
      }
      // And as a key of a record.
      const Bytes keyed = object({{bad, integer(2)}});
      PlainCursor c(keyed);
      std::string_view k;
      ASSERT_TRUE(c.head(h));
      EXPECT_FALSE(c.key(k)) << "a key with 0x80 at " << at << " of " << size;
    }
  }
}

// Whether a text stands in a quoted form as it is comes, for a cursor asked for it, from the same
// look as its check: with every byte that decides at every place of texts up to three blocks
// long, a text is plain only where each byte is ASCII from the space up and none is a quote or a
// backslash; UTF-8 past ASCII still reads (not plain), and a byte that is not UTF-8 is still
// refused, by a cursor asked or not. A record id's text is looked at the same way.
TEST(PlainForm, ATextIsPlainOnlyWhereNoByteNeedsAnEscapeOrIsPastAscii) {
  struct Odd {
    std::string bytes;
    bool reads;
  };
  const Odd odds[] = {{"\"", true},   {"\\", true},        {"\n", true},  {std::string("\0", 1), true},
                      {"\x1F", true}, {"\xC3\xA9", true},  {"\xE2\x9F\xA8", true},
                      {"\xFF", false}, {"\x80", false}};
  // What the rule must let through: every other printable byte, the space and DEL among them.
  std::string printable;
  for (int c = 0x20; c <= 0x7F; ++c) {
    if (c != '"' && c != '\\') printable.push_back(static_cast<char>(c));
  }
  for (std::size_t size = 0; size <= 48; ++size) {
    std::string text(size, 'k');
    for (std::size_t i = 0; i < size; ++i) text[i] = printable[(i * 7 + size) % printable.size()];
    bool read = false, whole = false;
    const Bytes bytes = strand(text);
    PlainHead h = head_of(bytes, read, whole, true);
    EXPECT_TRUE(read && whole && h.text == text && h.text_plain) << size;
    // A cursor not asked says nothing of it.
    EXPECT_FALSE(head_of(bytes, read, whole).text_plain) << size;
    for (const Odd& odd : odds) {
      for (std::size_t at = 0; at + odd.bytes.size() <= size; ++at) {
        std::string changed = text;
        changed.replace(at, odd.bytes.size(), odd.bytes);
        const Bytes b = strand(changed);
        h = head_of(b, read, whole, true);
        EXPECT_EQ(read, odd.reads) << size << " at " << at;
        if (read) EXPECT_FALSE(h.text_plain) << size << " at " << at;
        head_of(b, read, whole);
        EXPECT_EQ(read, odd.reads) << "not asked: " << size << " at " << at;
      }
    }
  }
  const auto thing_of = [](const std::string& id) {
    return cat({{0x01, 0x0C, 0x01}, text_bytes("room"), {0x01, 0x01}, text_bytes(id)});
  };
  bool read = false, whole = false;
  const Bytes plain_id = thing_of("lobby_one");
  PlainHead h = head_of(plain_id, read, whole, true);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Thing && h.text_id && h.text_plain);
  const Bytes quoted_id = thing_of("lobby \"one\"");
  h = head_of(quoted_id, read, whole, true);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Thing && h.text_id && !h.text_plain);
  // A text in the longer length form, its odd byte last.
  std::string long_text(300, 'a');
  const Bytes long_plain = cat({{0x01, 0x04, 0x01, 0xFB, 0x2C, 0x01}, Bytes(long_text.begin(), long_text.end())});
  h = head_of(long_plain, read, whole, true);
  EXPECT_TRUE(read && whole && h.text == long_text && h.text_plain);
  long_text.back() = '\\';
  const Bytes long_odd = cat({{0x01, 0x04, 0x01, 0xFB, 0x2C, 0x01}, Bytes(long_text.begin(), long_text.end())});
  h = head_of(long_odd, read, whole, true);
  EXPECT_TRUE(read && whole && h.text == long_text && !h.text_plain);
}

// Counts and lengths from 251 up take the longer forms; the one-byte form ends at 250.
TEST(PlainForm, ReadsTheLongerFormsOfCountsAndLengths) {
  bool read = false, whole = false;
  const std::string longest_short(250, 'a');
  const Bytes short_form = strand(longest_short);
  PlainHead h = head_of(short_form, read, whole);
  EXPECT_TRUE(read && whole && h.text.size() == 250);
  const std::string text(300, 'b');
  Bytes wide = {0x01, 0x04, 0x01, 0xFB, 300 & 0xFF, 300 >> 8};
  wide.insert(wide.end(), text.begin(), text.end());
  h = head_of(wide, read, whole);
  EXPECT_TRUE(read && whole && h.text == text);
  wide.pop_back();
  head_of(wide, read, whole);
  EXPECT_FALSE(read);  // one byte short
  const Bytes list = {0x01, 0x08, 0x01, 0xFB, 0x01, 0x00};
  h = head_of(list, read, whole);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Array && h.count == 1);
  head_of({0x01, 0x08, 0x01, 0xFB, 0x01}, read, whole);
  EXPECT_FALSE(read);  // a two-byte count cut short
  // Four bytes: an integer past 2^16 (200 000, zigzag), and a longer form of a small one.
  h = head_of({0x01, 0x03, 0x01, 0x00, 0xFC, 0x80, 0x1A, 0x06, 0x00}, read, whole);
  EXPECT_TRUE(read && whole && h.kind == PlainKind::Int && h.integer == 200'000);
  h = head_of({0x01, 0x03, 0x01, 0x00, 0xFC, 0x0A, 0x00, 0x00, 0x00}, read, whole);
  EXPECT_TRUE(read && whole && h.integer == 5);
  head_of({0x01, 0x03, 0x01, 0x00, 0xFC, 0x80, 0x1A, 0x06}, read, whole);
  EXPECT_FALSE(read);  // a four-byte integer cut short
  head_of({0x01, 0x04, 0x01}, read, whole);
  EXPECT_FALSE(read);  // no length at all
  head_of({0x01, 0x03, 0x01, 0x00}, read, whole);
  EXPECT_FALSE(read);  // an integer without its value
}

// The nesting limit holds for every kind at the innermost place, texts, numbers and records
// included, as it holds for the decoder.
TEST(PlainForm, RefusesEveryKindPastTheNestingLimit) {
  const Bytes inner[] = {{0x01, 0x00}, {0x01, 0x02, 0x01}, integer(4), strand("t"), object({}), array({}),
                         {0x01, 0x03, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}};
  for (const Bytes& value : inner) {
    EXPECT_TRUE(PlainCursor(nested(kMaxNesting / 2 - 1, value)).skip()) << int(value[1]);
    EXPECT_FALSE(PlainCursor(nested(kMaxNesting / 2, value)).skip()) << int(value[1]);
  }
}

}  // namespace engine_sql_stored_plain_form_test
}  // namespace tolvane::sql::stored
