/*
 * Checks which texts count as record ids with three kinds of slot content: the reader present at
 * start-up, a recording one and none. The slot is shared by the whole program, so tests that
 * change it hold a ReaderSwap, which restores the earlier reader even when an assertion ends the
 * test early.
 */
#include "engine/sql/text/record_id_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::sql {
namespace engine_sql_text_record_id_reader_test {

// Puts a reader in the slot for one test and the previous one back after it.
class ReaderSwap {
 public:
  explicit ReaderSwap(RecordIdReader reader) : previous_(install_record_id_reader(reader)) {}
  ~ReaderSwap() { install_record_id_reader(previous_); }
  // A copy would restore the reader a second time, perhaps over one installed since.
  ReaderSwap(const ReaderSwap&) = delete;
  ReaderSwap& operator=(const ReaderSwap&) = delete;

 private:
  RecordIdReader previous_;
};

// Global because a RecordIdReader is a plain function pointer, so the lambda that fills it cannot
// capture a local.
std::vector<std::string> g_asked;

// Needs the parser linked in: with an empty slot "note: not an id" would count as an id.
TEST(RecordIdReader, TheParserAnswersOnceLinkedIn) {
  struct Case {
    std::string_view text;
    bool record_id;
  };
  for (const Case& c : std::vector<Case>{{"person:one", true},
                                         {"person:{ a: [1, 2] }", true},
                                         {"t:uuid()", true},
                                         {"person:one ", false},
                                         {"note: not an id", false},
                                         {"person:{ a: ", false},
                                         {"person", false}}) {
    EXPECT_EQ(reads_as_record_id(c.text), c.record_id) << c.text;
  }
}

TEST(RecordIdReader, OnlyTextsWithAColonReachTheReader) {
  g_asked.clear();
  ReaderSwap swap([](std::string_view text) {
    g_asked.emplace_back(text);
    return false;
  });
  EXPECT_FALSE(reads_as_record_id("plain text"));
  EXPECT_FALSE(reads_as_record_id("a:b"));
  EXPECT_EQ(g_asked, std::vector<std::string>{"a:b"});
}

TEST(RecordIdReader, AnEmptySlotCountsEveryColon) {
  ReaderSwap swap(nullptr);
  EXPECT_TRUE(reads_as_record_id("note: not an id"));
  EXPECT_FALSE(reads_as_record_id("plain text"));
}

}  // namespace engine_sql_text_record_id_reader_test
}  // namespace tolvane::sql
