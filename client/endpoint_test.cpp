/*
 * Pins down the exact text of storage endpoints and the rules for schemes and URLs. The path table
 * goes through storage_endpoint_from_path, so home expansion, cleaning and the prefix are tested
 * as one chain, with HOME and HOMEPATH set per row to keep the machine's own environment out of
 * the results. The remaining tests cover the defaults of a new endpoint, the exact scheme lookup
 * and the looser, case-folding parse_url.
 */
#include "client/endpoint.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/scoped_env.h"

namespace tolvane::client {
namespace client_endpoint_test {

using test::ScopedEnv;

// One path with the environment it is expanded in; nullopt stands for an unset variable.
struct EndpointCase {
  const char* path;
  std::optional<std::string> home;
  std::optional<std::string> homepath;
  const char* expected;
};

TEST(StorageEndpoint, PathIsHomeExpandedCleanedAndPrefixed) {
  const EndpointCase cases[] = {
      {"./tolvanedb.db", std::nullopt, std::nullopt, "speedb://tolvanedb.db"},
      {"a/../b", std::nullopt, std::nullopt, "speedb://b"},
      {"", std::nullopt, std::nullopt, "speedb://."},
      {".", std::nullopt, std::nullopt, "speedb://."},
      {"a/..", std::nullopt, std::nullopt, "speedb://."},
      {"../a", std::nullopt, std::nullopt, "speedb://../a"},
      {"../../a", std::nullopt, std::nullopt, "speedb://../../a"},
      {"a/b/../../..", std::nullopt, std::nullopt, "speedb://.."},
      {"/../a", std::nullopt, std::nullopt, "speedb:///a"},
      {"/", std::nullopt, std::nullopt, "speedb:///"},
      {"/var/./lib//db/", std::nullopt, std::nullopt, "speedb:///var/lib/db"},
      {"a/./b/.", std::nullopt, std::nullopt, "speedb://a/b"},
      // Home expansion: only a leading "~/" (or "~\"), and "." for an unset variable.
      {"~/data.db", std::nullopt, std::nullopt, "speedb://data.db"},
      {"~/data.db", std::string("/home/op"), std::nullopt, "speedb:///home/op/data.db"},
      {"~/../x", std::string("/home/op"), std::nullopt, "speedb:///home/x"},
      {"~/", std::string("/home/op"), std::nullopt, "speedb:///home/op"},
      {"~", std::string("/home/op"), std::nullopt, "speedb://~"},
      {"x/~/y", std::string("/home/op"), std::nullopt, "speedb://x/~/y"},
      {"~user/db", std::string("/home/op"), std::nullopt, "speedb://~user/db"},
      // The backslash form reads HOMEPATH; a backslash separates nothing on this platform.
      {"~\\db", std::nullopt, std::string("\\Users\\op"), "speedb://\\Users\\op\\db"},
      {"~\\db", std::nullopt, std::nullopt, "speedb://.\\db"},
      // Non-ASCII names pass unchanged.
      {"./bаза/данные", std::nullopt, std::nullopt, "speedb://bаза/данные"},
  };
  for (const auto& c : cases) {
    // Both variables are fixed for each row, even where the path reads neither, so "~" and "x/~/y"
    // are shown to ignore a HOME that is set.
    ScopedEnv home("HOME", c.home);
    ScopedEnv homepath("HOMEPATH", c.homepath);
    Endpoint e = storage_endpoint_from_path(c.path);
    EXPECT_EQ(e.path, c.expected) << "path " << c.path;
  }
}

TEST(StorageEndpoint, HomeThatIsNotUtf8CountsAsCurrentDirectory) {
  // The byte 0xFF cannot occur in UTF-8, so the whole value is dropped for "."; the readable
  // "/home/" is not kept.
  ScopedEnv home("HOME", std::string("/home/\xff"));
  // Called directly to show the "./" that cleaning then removes from the endpoint's path.
  EXPECT_EQ(expand_home_dir("~/db"), "./db");
  EXPECT_EQ(storage_endpoint_from_path("~/db").path, "speedb://db");
}

TEST(StorageEndpoint, UrlAndConfigOfTheStorageEndpoint) {
  Endpoint e = storage_endpoint_from_path("./tolvanedb.db");
  EXPECT_EQ(e.url.text(), "speedb://");
  // Ties the literal scheme in storage_endpoint_from_path to the lookup table: a spelling changed
  // in one place alone would come back as Unsupported.
  EXPECT_EQ(scheme_kind_from_scheme(e.url.scheme).kind, SchemeKind::SpeeDb);
  EXPECT_FALSE(e.versioned_server);
  EXPECT_FALSE(e.config.strict);
  EXPECT_FALSE(e.config.query_timeout.has_value());
  EXPECT_FALSE(e.config.transaction_timeout.has_value());
  EXPECT_TRUE(e.config.auth_level.is_no());
  EXPECT_TRUE(e.config.username.empty());
  EXPECT_TRUE(e.config.password.empty());
  EXPECT_TRUE(e.config.capabilities.live_query_notifications);
}

TEST(SchemeKind, ExactCaseSensitiveNames) {
  const std::pair<const char*, SchemeKind> cases[] = {
      {"http", SchemeKind::Http},       {"https", SchemeKind::Https},       {"ws", SchemeKind::Ws},
      {"wss", SchemeKind::Wss},         {"fdb", SchemeKind::FoundationDb},  {"mem", SchemeKind::Memory},
      {"rocksdb", SchemeKind::RocksDb}, {"file", SchemeKind::File},         {"speedb", SchemeKind::SpeeDb},
      {"tikv", SchemeKind::TiKv},       {"nimbrakv", SchemeKind::NimbraKv},
  };
  for (const auto& [text, kind] : cases) {
    // The parentheses around Scheme{...} keep the macro from splitting its argument at the comma
    // inside the braces.
    EXPECT_EQ(scheme_kind_from_scheme(text), (Scheme{kind, {}})) << text;
  }
  // The refused text comes back as given, capital letter or colon included, so a caller can name
  // it in a message.
  EXPECT_EQ(scheme_kind_from_scheme("Speedb"), (Scheme{SchemeKind::Unsupported, "Speedb"}));
  EXPECT_EQ(scheme_kind_from_scheme(""), (Scheme{SchemeKind::Unsupported, ""}));
  EXPECT_EQ(scheme_kind_from_scheme("speedb:"), (Scheme{SchemeKind::Unsupported, "speedb:"}));
  EXPECT_TRUE(is_remote(SchemeKind::Wss));
  EXPECT_FALSE(is_remote(SchemeKind::SpeeDb));
}

TEST(Url, SchemeIsLowerCasedAndValidated) {
  EXPECT_EQ(parse_url("SpeeDB://x"), (Url{"speedb", "//x"}));
  // A "+" is allowed after the first letter, and no "//" is needed after the colon. The refusals
  // below are a missing colon, an empty scheme, a leading digit and a space.
  EXPECT_EQ(parse_url("ws+unix:rest"), (Url{"ws+unix", "rest"}));
  EXPECT_EQ(parse_url("no-colon"), std::nullopt);
  EXPECT_EQ(parse_url(":x"), std::nullopt);
  EXPECT_EQ(parse_url("1ab://x"), std::nullopt);
  EXPECT_EQ(parse_url("a b://x"), std::nullopt);
}

}  // namespace client_endpoint_test
}  // namespace tolvane::client
