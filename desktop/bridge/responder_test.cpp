/*
 * Checks the single-answer promise by recording what reaches the sink: the rejection on release,
 * the first answer winning across copies and threads, and the escaping of messages.
 */
#include "desktop/bridge/responder.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane::desktop::bridge {
namespace desktop_bridge_responder_test {

// The sink captures this, so a Recorder must stay in place and outlive the responders it makes.
struct Recorder {
  std::vector<Answer> answers;
  Responder make(std::string command) {
    return Responder(std::move(command), [this](Answer a) { answers.push_back(std::move(a)); });
  }
};

TEST(Responder, UnansweredCallsAreRejectedWithTheTakersWords) {
  const struct {
    const char* given;  // nullptr: the responder's own words
    const char* expected;
  } cases[] = {
      {nullptr, R"("Command get_rooms ended without an answer")"},
      {"command get_rooms ended without a reply", R"("command get_rooms ended without a reply")"},
  };
  for (const auto& c : cases) {
    Recorder rec;
    {
      // The inner block ends both copies before the answers are counted. The text is set through
      // the copy, yet it holds for the call because the state is shared.
      Responder r = rec.make("get_rooms");
      Responder copy = r;
      if (c.given != nullptr) copy.set_unanswered_text(c.given);
    }
    ASSERT_EQ(rec.answers.size(), 1u);
    EXPECT_EQ(rec.answers[0], (Answer{false, c.expected}));
  }
}

TEST(Responder, FirstAnswerWinsWhicheverCopyAndThreadGivesIt) {
  Recorder rec;
  {
    Responder r = rec.make("save_rooms");
    std::thread worker([copy = r] { copy.answer(Answer{true, "null"}); });
    // Joining first fixes the order: the worker's null is in before the two late answers, which
    // must be dropped.
    worker.join();
    EXPECT_TRUE(r.answered());
    r.reject("too late");
    r.reply("1");
  }
  EXPECT_EQ(rec.answers, (std::vector<Answer>{{true, "null"}}));
}

TEST(Responder, RejectionsAreOneJsonStringWhateverTheBytes) {
  const struct {
    std::string message;
    std::string expected;
  } cases[] = {
      {"plain", R"("plain")"},
      {"quote \" back \\ nl \n tab \t bell \x07", R"("quote \" back \\ nl \n tab \t bell \u0007")"},
      {"room_north \xE2\x9F\xA8x\xE2\x9F\xA9", "\"room_north \xE2\x9F\xA8x\xE2\x9F\xA9\""},
      // Bytes that are not UTF-8 pass through rather than make the answer fail.
      {"bad \xFF byte", "\"bad \xFF byte\""},
  };
  for (const auto& c : cases) {
    Recorder rec;
    // The temporary responder is destroyed at the end of this statement; being answered already,
    // it adds no second answer.
    rec.make("x").reject(c.message);
    ASSERT_EQ(rec.answers.size(), 1u);
    EXPECT_EQ(rec.answers[0].json, c.expected);
    EXPECT_EQ(json_string(c.message), c.expected);
  }
}

}  // namespace desktop_bridge_responder_test
}  // namespace tolvane::desktop::bridge
