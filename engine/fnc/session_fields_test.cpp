/*
 * Calls session_field directly, with no query evaluation between, on a context filled from an
 * iam::Session and on one without a session. Results are compared in display form, so strings
 * carry their quotes.
 */
#include "engine/fnc/session_fields.h"

#include <gtest/gtest.h>

#include "engine/dbs/context.h"
#include "engine/iam/session.h"
#include "engine/sql/text/display.h"

namespace tolvane::fnc {
namespace engine_fnc_session_fields_test {

// Gives the displayed value or the error text, so one string comparison covers both outcomes.
std::string field(const dbs::Context& ctx, const char* name, std::vector<sql::Value> args = {}) {
  auto r = session_field(ctx, name, std::move(args));
  return r ? sql::display(*r) : r.error().to_string();
}

TEST(SessionFields, ReadTheSessionValue) {
  iam::Session session;
  session.ip = "10.0.0.7";
  session.or_ = "app://cam_a";
  session.ns = "room_north";
  session.sc = "account";
  session.sd = sql::Value(sql::Thing{"person", sql::Id{std::string("one")}});
  dbs::Context ctx;
  // Filling the context from query_values ties the names the session gives out to the paths
  // session_field reads.
  for (auto& [name, value] : session.query_values()) ctx.add_value(name, dbs::ContextValue::owned(std::move(value)));
  EXPECT_EQ(field(ctx, "session::ip"), "'10.0.0.7'");
  EXPECT_EQ(field(ctx, "session::origin"), "'app://cam_a'");
  EXPECT_EQ(field(ctx, "session::ns"), "'room_north'");
  // db, token and id were not set above and so read as NONE.
  EXPECT_EQ(field(ctx, "session::db"), "NONE");
  EXPECT_EQ(field(ctx, "session::sc"), "'account'");
  EXPECT_EQ(field(ctx, "session::sd"), "person:one");
  EXPECT_EQ(field(ctx, "session::token"), "NONE");
  EXPECT_EQ(field(ctx, "session::id"), "NONE");
  EXPECT_EQ(field(ctx, "session::ip", {sql::Value(sql::Number{std::int64_t{1}})}),
            "Incorrect arguments for function session::ip(). Expected no arguments.");
  EXPECT_TRUE(is_session_field("session::token"));
  // The path's own key "tk" is not a function name.
  EXPECT_FALSE(is_session_field("session::tk"));
}

TEST(SessionFields, NoSessionIsNone) {
  const dbs::Context ctx;
  for (const char* name : {"session::ip", "session::token", "session::sd"}) EXPECT_EQ(field(ctx, name), "NONE");
}

}  // namespace engine_fnc_session_fields_test
}  // namespace tolvane::fnc
