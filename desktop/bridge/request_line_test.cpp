/*
 * Runs split_request_line over tables of lines and compares the command, the argument text or the
 * exact rejection text. Accepted lines come first, then lines refused as no object or as lacking a
 * command, then lines whose object is complete but followed by more bytes. The rejection texts are
 * spelled out again here, so a change of wording in the splitter fails these tests.
 */
#include "desktop/bridge/request_line.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::desktop::bridge {
namespace desktop_bridge_request_line_test {

struct Split {
  const char* line;
  const char* command;
  const char* args;
};

TEST(RequestLine, SplitsNameAndArgumentTextAsWritten) {
  const Split cases[] = {
      {R"({"cmd":"get_rooms"})", "get_rooms", "{}"},
      {R"({"cmd":"save_rooms","args":{"data":[{"name":"}{\"]","n":1}]}})", "save_rooms",
       R"({"data":[{"name":"}{\"]","n":1}]})"},
      {"  {\t\"args\" : {\"x\": [1, 2]} ,\r\"cmd\" : \"n\" }  ", "n", R"({"x": [1, 2]})"},
      {R"({"cmd":"a","cmd":"b"})", "b", "{}"},
      {R"({"cmd":"\u0067et_user"})", "get_user", "{}"},
      {R"({"cmd":"x","other":[1,{"y":"]"}],"args":null})", "x", "null"},
      {R"({"cmd":"x","args":5})", "x", "5"},
      // The argument is the command's to check: its text goes on as it is.
      {R"({"cmd":"x","args":{"a":tru}})", "x", R"({"a":tru})"},
  };
  for (const Split& c : cases) {
    auto split = split_request_line(c.line);
    // The error is streamed only when the assertion fails, so it is not read from a successful
    // split.
    ASSERT_TRUE(split.has_value()) << c.line << ": " << split.error();
    EXPECT_EQ(split->command, c.command) << c.line;
    EXPECT_EQ(split->args_json, c.args) << c.line;
  }
}

TEST(RequestLine, RefusesWhatIsNotARequest) {
  const std::string not_object = "invalid request: not a JSON object";
  const std::string no_command = "invalid request: no \"cmd\" text";
  // In {"cmd":"x",} the comma demands another key, so the brace after it is refused. In
  // {"cmd":"x","args":{"a":1} the only closing brace ends the argument, which leaves the outer
  // object open.
  const std::pair<const char*, const std::string*> cases[] = {
      {"", &not_object},
      {"[]", &not_object},
      {R"("cmd")", &not_object},
      {R"({"cmd":"x")", &not_object},
      {R"({"cmd":"x",})", &not_object},
      {R"({"cmd":"x","args":{"a":1})", &not_object},
      {R"({"cmd":"x","other":tru})", &not_object},
      {R"({"cmd" "x"})", &not_object},
      {R"({"cmd":"x)", &not_object},
      {R"({})", &no_command},
      {R"({"args":{}})", &no_command},
      {R"({"cmd":5})", &no_command},
      {R"({"cmd":null,"args":{}})", &no_command},
  };
  for (const auto& [line, text] : cases) {
    auto split = split_request_line(line);
    ASSERT_FALSE(split.has_value()) << line;
    EXPECT_EQ(split.error(), *text) << line;
  }
  // The JSON library reads a NUL as the end of its text: a line holding one inside the object is no
  // request (the line without it is). One after the object is NamesBytesAfterTheObject's.
  const std::string nul(1, '\0');
  // The first two lines fail at the separator check, since a NUL is neither a comma nor a brace.
  // In the last two the scan for the value's end takes the NUL in with 123 or the string, and the
  // later NUL check refuses them.
  for (const std::string& line : {R"({"cmd":"get_rooms")" + nul + "}",
                                  R"({"cmd":"get_rooms","args":[1])" + nul + "}",
                                  R"({"cmd":"get_rooms","args":123)" + nul + "}",
                                  R"({"cmd":"get_rooms","args":"a)" + nul + R"(b"})"}) {
    // The same line with its NUL removed must split, which shows that the NUL alone causes the
    // refusal.
    std::string without = line;
    std::erase(without, '\0');
    EXPECT_TRUE(split_request_line(without).has_value()) << without;
    auto split = split_request_line(line);
    ASSERT_FALSE(split.has_value()) << without;
    EXPECT_EQ(split.error(), not_object) << without;
  }
}

// Past the object's end only white space may stand: anything else, NUL bytes too, is refused
// with a text naming that fault rather than the object's.
TEST(RequestLine, NamesBytesAfterTheObject) {
  const std::string request = R"({"cmd":"get_rooms","args":{"a":1}})";
  const std::string bytes_after = "invalid request: bytes after the JSON value";
  const std::string nul(1, '\0');
  // Lines are std::string because a C string would end at its first NUL; the second member labels
  // the case in failure output.
  const std::pair<std::string, const char*> refused[] = {
      {request + nul, "one NUL"},
      {request + std::string(4, '\0'), "NULs"},
      {request + " \n" + nul, "a NUL after white space"},
      {request + nul + " ", "white space after a NUL"},
      {request + " tail", "a word"},
      {request + "}", "a second closing brace"},
      {request + R"({"cmd":"x"})", "a second object"},
      {request + ",", "a comma"},
  };
  for (const auto& [line, what] : refused) {
    auto split = split_request_line(line);
    ASSERT_FALSE(split.has_value()) << what;
    EXPECT_EQ(split.error(), bytes_after) << what;
  }
  for (const std::string& line : {request, request + "  \t\r\n", " \n" + request + " "}) {
    auto split = split_request_line(line);
    ASSERT_TRUE(split.has_value()) << line << ": " << split.error();
    EXPECT_EQ(split->command, "get_rooms");
    EXPECT_EQ(split->args_json, R"({"a":1})");
  }
}

}  // namespace desktop_bridge_request_line_test
}  // namespace tolvane::desktop::bridge
