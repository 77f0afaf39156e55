/*
 * Checks load_client_settings and client_settings_script with settings files written to a
 * temporary directory and an environment made from a map, so the real environment plays no part.
 * The loading tests go from nothing set, through a file with variables laid over it, to inputs
 * that must fail with a telling message. The script tests build the settings directly and compare
 * the complete script text, so key order and spacing count too.
 */
#include "desktop/config/client_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "testing/temp_dir.h"

namespace tolvane::desktop::config {
namespace desktop_config_client_settings_test {

// The returned function owns the map, so it stays valid after env_of has returned. A name that is
// not in the map gives none, as an unset variable would.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The temporary stream closes at the end of the statement, so the file is complete before the
// caller loads it. The text is written by its length, which lets a NUL inside it reach the file.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(ClientSettings, NoFileAndNoVariablesLeaveTheDefaults) {
  test::TempDir dir;
  auto s = load_client_settings(dir.path() / "settings.json", env_of({}));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(*s, ClientSettings{});
  // With nothing set the property is still defined, holding an empty object.
  EXPECT_EQ(client_settings_script(*s),
            "Object.defineProperty(window, '__TOLVANE_SETTINGS__', { value: Object.freeze({}) });");
}

TEST(ClientSettings, TheFileGivesValuesAndTheEnvironmentWins) {
  test::TempDir dir;
  write_file(dir.sub("settings.json"),
             R"({"cloud_url": "https://cloud.room-north.test/api", "stun_server": "stun:127.0.0.1:3478"})");
  auto s = load_client_settings(dir.path() / "settings.json", env_of({}));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->cloud_url, "https://cloud.room-north.test/api");
  EXPECT_EQ(s->stun_server, "stun:127.0.0.1:3478");

  s = load_client_settings(dir.path() / "settings.json", env_of({{"TOLVANE_CLOUD_URL", "http://127.0.0.1:8080"}}));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->cloud_url, "http://127.0.0.1:8080");
  // The variable replaced its own setting alone: the STUN address still comes from the file.
  EXPECT_EQ(s->stun_server, "stun:127.0.0.1:3478");

  // An empty variable is unset.
  s = load_client_settings(dir.path() / "settings.json", env_of({{"TOLVANE_CLOUD_URL", ""}}));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->cloud_url, "https://cloud.room-north.test/api");
}

TEST(ClientSettings, BadInputIsAnErrorThatSaysWhatIsWrong) {
  struct Case {
    std::string file;  // empty: no file
    std::map<std::string, std::string> env;
    // Matched as a part of the message, so the wording around it may change.
    std::string error_part;
  };
  const Case cases[] = {
      {"not json", {}, "does not hold a JSON object"},
      {"[1]", {}, "does not hold a JSON object"},
      // The JSON library reads a NUL as the end of its text: what follows one is not skipped.
      {std::string(R"({"cloud_url": "https://x.test"})") + '\0' + "junk", {}, "does not hold a JSON object"},
      {R"({"cloud": "https://x.test"})", {}, "unknown setting \"cloud\""},
      {R"({"cloud_url": 7})", {}, "\"cloud_url\" must be text"},
      {R"({"cloud_url": "ftp://x.test"})", {}, "is not an http:// or https:// address"},
      {R"({"stun_server": "https://x.test"})", {}, "is not a stun: or stuns: address"},
      {"", {{"TOLVANE_CLOUD_URL", "cloud.test"}}, "TOLVANE_CLOUD_URL: \"cloud.test\" is not an http://"},
      {"", {{"TOLVANE_STUN_SERVER", "stun:"}}, "TOLVANE_STUN_SERVER"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // The last two cases write no file, so their error has to come from the environment.
    if (!c.file.empty()) write_file(dir.sub("settings.json"), c.file);
    auto s = load_client_settings(dir.path() / "settings.json", env_of(c.env));
    // Ends the test on an unexpected success, since error() must not be called on a result that
    // holds a value.
    ASSERT_FALSE(s.has_value()) << c.file;
    EXPECT_NE(s.error().find(c.error_part), std::string::npos) << s.error();
  }
}

TEST(ClientSettings, TheScriptCarriesValuesAsJsonText) {
  ClientSettings s{"https://cloud.test/a'b\"c\u2028</script>", "stun:127.0.0.1:3478"};
  const std::string script = client_settings_script(s);
  EXPECT_EQ(script,
            "Object.defineProperty(window, '__TOLVANE_SETTINGS__', { value: Object.freeze("
            R"({"cloudBaseUrl":"https://cloud.test/a'b\"c\u2028</script>","stunServer":"stun:127.0.0.1:3478"}) });)");
}

// A store held by another copy of the app is told to the page beside the settings; a free one adds
// nothing.
TEST(ClientSettings, TheScriptTellsAStoreHeldByAnotherCopy) {
  EXPECT_EQ(client_settings_script(ClientSettings{}, StartState{.store_held = true}),
            R"(Object.defineProperty(window, '__TOLVANE_SETTINGS__', { value: Object.freeze({"storeHeld":true}) });)");
  // storeHeld is expected ahead of stunServer.
  EXPECT_EQ(client_settings_script(ClientSettings{std::nullopt, "stun:127.0.0.1:3478"}, StartState{.store_held = true}),
            "Object.defineProperty(window, '__TOLVANE_SETTINGS__', { value: Object.freeze("
            R"({"storeHeld":true,"stunServer":"stun:127.0.0.1:3478"}) });)");
  EXPECT_EQ(client_settings_script(ClientSettings{}, StartState{}),
            "Object.defineProperty(window, '__TOLVANE_SETTINGS__', { value: Object.freeze({}) });");
}

}  // namespace desktop_config_client_settings_test
}  // namespace tolvane::desktop::config
