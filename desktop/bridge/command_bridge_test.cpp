#include "desktop/bridge/command_bridge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <thread>

#include "desktop/config/acl.h"
#include "engine/sql/json/json_nesting.h"

namespace tolvane::desktop::bridge {
namespace desktop_bridge_command_bridge_test {

using config::CallOrigin;
using config::OriginKind;

// Knows one command, answers it at once; keeps the responder of "later" for the test to answer.
class StandIn : public CommandHandler {
 public:
  bool handle(std::string_view name, nlohmann::ordered_json args, Responder responder) override {
    if (name == "open_hide_left_sidebar") {
      if (args.contains("currentState") && args["currentState"].is_boolean()) left = args["currentState"].get<bool>();
      responder.reply(left ? "true" : "false");
      return true;
    }
    if (name == "later") {
      kept.emplace(std::move(responder));
      return true;
    }
    if (name == "silent") return true;  // takes the call and drops it
    if (name == "keep_args") {
      last_args = std::move(args);
      responder.reply("null");
      return true;
    }
    return false;
  }
  // "raw" is taken with its text unparsed.
  bool handle_text(std::string_view name, std::string_view args_json, const Responder& responder) override {
    if (name != "raw") return false;
    raw_text = std::string(args_json);
    responder.reply("null");
    return true;
  }
  bool left = true;
  std::optional<std::string> raw_text;
  nlohmann::ordered_json last_args;
  std::optional<Responder> kept;
};

struct Recorder {
  std::vector<Answer> answers;
  Responder make(std::string name) {
    return Responder(std::move(name), [this](Answer a) { answers.push_back(std::move(a)); });
  }
};

std::string js(std::string_view s) { return nlohmann::json(std::string(s)).dump(); }

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : authority_(std::make_shared<const config::CommandAuthority>(config::build_manifests(),
                                                                    config::build_resolved_acl().value())),
        bridge_(authority_, handler_, [this](std::string_view url) {
          opened_.emplace_back(url);
          return open_ok_;
        }) {}

  Answer call(std::string_view name, std::string_view args, CallOrigin origin = {"main", "main", OriginKind::Local, ""}) {
    Recorder rec;
    bridge_.call(origin, name, args, rec.make(std::string(name)));
    EXPECT_EQ(rec.answers.size(), 1u) << name;
    return rec.answers.empty() ? Answer{} : rec.answers[0];
  }

  std::shared_ptr<const config::CommandAuthority> authority_;
  StandIn handler_;
  std::vector<std::string> opened_;
  bool open_ok_ = true;
  CommandBridge bridge_;
};

TEST_F(BridgeTest, AppCommandsReachTheHandler) {
  Answer a = call("open_hide_left_sidebar", "{}");
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "true");
  a = call("open_hide_left_sidebar", R"({"currentState":false})");
  EXPECT_EQ(a.json, "false");
}

// The handler gets the arguments parsed once, with the page's key order and nesting kept.
TEST_F(BridgeTest, ArgumentsReachTheHandlerAsThePageWroteThem) {
  const std::string args = R"({"data":[{"name":"room_north","id":"r1","cameras":[{"port":554,"id":"cam_a"}]}],"b":true})";
  EXPECT_TRUE(call("keep_args", args).ok);
  EXPECT_EQ(handler_.last_args.dump(), args);
}

TEST_F(BridgeTest, RequestsOverTheSizeLimitAreRefusedUnread) {
  const std::string big_args = R"({"currentState":")" + std::string(kMaxRequestBytes, 'x') + R"("})";
  Answer a = call("open_hide_left_sidebar", big_args);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, js(request_too_large_text()));
  const std::string big_name(kMaxRequestBytes + 1, 'n');
  a = call(big_name, "{}");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, js(request_too_large_text())) << "the answer carries no part of the name";
  // Exactly at the limit the call goes through.
  const std::string name = "open_hide_left_sidebar";
  std::string padded = R"({"currentState":false,"pad":")";
  padded += std::string(kMaxRequestBytes - name.size() - padded.size() - 2, 'p') + R"("})";
  EXPECT_EQ(call(name, padded).json, "false");
}

// Arguments that nest past the bound are refused before any reader walks them, whichever way the
// handler takes them; at the bound they go through.
TEST_F(BridgeTest, ArgumentsNestedTooDeeplyAreRefusedUnparsed) {
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string at_bound = R"({"data":)" + nested(sql::kOutsideJsonMaxDepth - 1) + "}";
  EXPECT_EQ(call("keep_args", at_bound), (Answer{true, "null"}));
  EXPECT_EQ(handler_.last_args.dump(), at_bound);
  handler_.last_args = nullptr;
  for (const std::size_t depth : {sql::kOutsideJsonMaxDepth, std::size_t{1'000'000}}) {
    const std::string deep = R"({"data":)" + nested(depth) + "}";
    EXPECT_EQ(call("keep_args", deep), (Answer{false, js(too_deep_text("keep_args"))})) << depth;
    EXPECT_EQ(call("raw", deep), (Answer{false, js(too_deep_text("raw"))})) << depth;
  }
  EXPECT_TRUE(handler_.last_args.is_null());
  EXPECT_FALSE(handler_.raw_text.has_value());
  EXPECT_EQ(js(too_deep_text("raw")), js("command raw received arguments nested deeper than 128 levels"));
}

TEST_F(BridgeTest, UnknownNamesAreNotFound) {
  for (std::string_view name : {"no_such_command", "Open_hide_left_sidebar", "open_hide_left_sidebar ", ""}) {
    Answer a = call(name, "{}");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, js("Command " + std::string(name) + " not found"));
  }
}

TEST_F(BridgeTest, PluginCallsPassTheAclFirst) {
  Answer a = call("plugin:window|close", "{}");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, js("Command plugin:window|close not allowed by ACL"));
  a = call("plugin:window|title", "{}", {"other", "other", OriginKind::Local, ""});
  EXPECT_EQ(a.json, js("Command plugin:window|title not allowed by ACL"));
  a = call("plugin:shell|open", R"({"path":"https://example.com"})", {"main", "main", OriginKind::Remote, "https://x/"});
  EXPECT_EQ(a.json, js("Command plugin:shell|open not allowed by ACL"));
  EXPECT_TRUE(opened_.empty());
  // Granted but not offered by this shell.
  a = call("plugin:window|title", "{}");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, js("Command plugin:window|title is not supported by this shell"));
  // A plugin name never reaches the app's handler, granted or not.
  a = call("plugin:app|open_hide_left_sidebar", "{}");
  EXPECT_EQ(a.json, js("Command plugin:app|open_hide_left_sidebar not allowed by ACL"));
}

TEST_F(BridgeTest, ShellOpenTakesWebMailAndPhoneLinksOnly) {
  for (std::string_view url : {"https://example.com/a?b=c", "http://x", "mailto:someone@example.com", "tel:+998901234567",
                               "HTTPS://EXAMPLE.COM"}) {
    Answer a = call("plugin:shell|open", nlohmann::json{{"path", url}}.dump());
    EXPECT_TRUE(a.ok) << url << " " << a.json;
    EXPECT_EQ(a.json, "null");
  }
  EXPECT_EQ(opened_.size(), 5u);
  opened_.clear();
  for (std::string_view url : {"file:///etc/passwd", "javascript:alert(1)", "https://", "https:///x", "mailto:",
                               "tel:", "ftp://x", "/usr/bin/xterm", "https://a b", "https://a\nb"}) {
    Answer a = call("plugin:shell|open", nlohmann::json{{"path", url}}.dump());
    EXPECT_FALSE(a.ok) << url;
  }
  EXPECT_FALSE(call("plugin:shell|open", R"({"path":"https://x","with":"firefox"})").ok);
  EXPECT_FALSE(call("plugin:shell|open", "{}").ok);
  EXPECT_FALSE(call("plugin:shell|open", R"({"path":7})").ok);
  EXPECT_TRUE(opened_.empty());
  open_ok_ = false;
  EXPECT_FALSE(call("plugin:shell|open", R"({"path":"https://x"})").ok);
}

TEST_F(BridgeTest, AppCommandsComeFromTheAppsOwnPagesOnly) {
  Answer a = call("open_hide_left_sidebar", R"({"currentState":false})",
                  {"main", "main", OriginKind::Remote, "https://elsewhere.invalid/"});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.json, js("Command open_hide_left_sidebar not allowed from a remote page"));
  EXPECT_TRUE(handler_.left);  // the handler never saw the call
}

TEST_F(BridgeTest, ArgumentsThatAreNotJsonAreRejected) {
  Answer a = call("open_hide_left_sidebar", "{not json");
  EXPECT_FALSE(a.ok);
}

// The JSON library reads a NUL as the end of its text: a value followed by one and anything else
// is refused on the parsed road and before a handler that takes the text unparsed, from any page.
TEST_F(BridgeTest, ArgumentsFollowedByANulAreNotJson) {
  const CallOrigin remote{"main", "main", OriginKind::Remote, "https://elsewhere.invalid/"};
  const std::string nul(1, '\0');
  for (const std::string& args : {"123" + nul, "[1]" + nul, R"({"currentState":false})" + nul + "tail"}) {
    for (const char* name : {"raw", "open_hide_left_sidebar"}) {
      EXPECT_EQ(call(name, args), (Answer{false, js(std::string("command ") + name + " received arguments that are not JSON")}))
          << name << " " << args.substr(0, args.size() - 1);
      EXPECT_EQ(call(name, args, remote),
                (Answer{false, js(std::string("command ") + name + " received arguments that are not JSON")}))
          << name;
    }
  }
  EXPECT_FALSE(handler_.raw_text.has_value());
  // The same arguments without it pass.
  EXPECT_EQ(call("raw", "[1]"), (Answer{true, "null"}));
  EXPECT_TRUE(call("open_hide_left_sidebar", R"({"currentState":false})").ok);
}

// A handler may take a local call with its text unparsed (the parse, and its refusal, are then its
// own); a remote call is parsed and refused first, as before.
TEST_F(BridgeTest, LocalCallsMayReachTheHandlerAsText) {
  EXPECT_EQ(call("raw", "{not json"), (Answer{true, "null"}));
  EXPECT_EQ(handler_.raw_text, "{not json");
  handler_.raw_text.reset();
  const CallOrigin remote{"main", "main", OriginKind::Remote, "https://elsewhere.invalid/"};
  EXPECT_EQ(call("raw", "{not json", remote), (Answer{false, js("command raw received arguments that are not JSON")}));
  EXPECT_EQ(call("raw", "{}", remote), (Answer{false, js("Command raw not allowed from a remote page")}));
  EXPECT_FALSE(handler_.raw_text.has_value());
  // A name the handler takes only parsed is parsed by the bridge.
  EXPECT_EQ(call("open_hide_left_sidebar", "{not json"),
            (Answer{false, js("command open_hide_left_sidebar received arguments that are not JSON")}));
}

TEST_F(BridgeTest, ExactlyOneAnswerPerCall) {
  Recorder rec;
  bridge_.call({"main", "main", OriginKind::Local, ""}, "later", "{}", rec.make("later"));
  EXPECT_TRUE(rec.answers.empty());
  ASSERT_TRUE(handler_.kept.has_value());
  Responder copy = *handler_.kept;
  std::thread worker([copy] { copy.reply("1"); });  // answered from another thread
  worker.join();
  handler_.kept->reply("2");  // a second answer is dropped
  handler_.kept.reset();
  ASSERT_EQ(rec.answers.size(), 1u);
  EXPECT_EQ(rec.answers[0].json, "1");

  // A handler that takes a call and drops it still leaves the page with one answer.
  Answer dropped = call("silent", "{}");
  EXPECT_FALSE(dropped.ok);
  EXPECT_EQ(dropped.json, js("Command silent ended without an answer"));
}

}  // namespace desktop_bridge_command_bridge_test
}  // namespace tolvane::desktop::bridge
