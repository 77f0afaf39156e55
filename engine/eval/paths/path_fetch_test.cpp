#include <gtest/gtest.h>

#include <string>

#include "engine/eval/paths/path.h"
#include "testing/path_fixture.h"

namespace tolvane::eval {
namespace engine_eval_paths_path_fetch_test {

using namespace sql;  // the values and syntax trees under test

using test::arr;
using test::failing;
using test::num;
using test::path;
using test::shown_void;
using test::str;
using test::val;

class PathFetch : public test::ComputeTest {
 protected:
  Result<void> fetch(Value& target, std::span<const Part> p) {
    return value_fetch(target, dbs::Frame(ctx_, opt_, *txn_), p);
  }
  Result<void> fetch(Value& target, const Idiom& p) { return fetch(target, test::parts(p)); }
};

struct Case {
  const char* target;
  const char* path;
};

// Paths that reach no record id leave the value as it is and read nothing.
TEST_F(PathFetch, PathsThatReachNoRecordIdChangeNothing) {
  const Case cases[] = {
      {"{a: 1}", "b"},
      {"{a: 1}", "a"},
      {"{a: {b: 'x'}}", "a.b"},
      {"{a: [1, {b: 2}]}", "a[*].b"},
      {"{a: [1, 2]}", "a[5]"},
      {"{a: []}", "a[$]"},
      {"{a: [{x: 1}, {x: 2}]}", "a[WHERE x > 1].x"},
      {"{a: [{x: person:1}]}", "a[WHERE x = 5].x"},  // the condition holds for no element
      {"{a: {b: person:1}}", "a['b']"},             // a computed step is never evaluated
      {"{a: [{b: person:1}]}", "a['b']"},
      {"{a: 'text'}", "a.b"},
      {"{id: 5}", "->likes"},  // no record id under "id"
      {"5", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " at " + c.path);
    Value t = val(c.target);
    const auto r = fetch(t, path(c.path));
    ASSERT_TRUE(r.has_value()) << shown_void(r);
    EXPECT_EQ(t, val(c.target));
  }
  Value t = val("{a: 1}");
  ASSERT_TRUE(fetch(t, std::span<const Part>()).has_value());
  EXPECT_EQ(t, val("{a: 1}"));
}

// Where the walk reaches a record id it reads the record through a SELECT, whose answer (here:
// that no namespace is selected) reaches the caller unchanged.
TEST_F(PathFetch, RecordIdsReachedAreReadThroughTheSelect) {
  const Case cases[] = {
      {"{a: person:1}", "a"},
      {"{a: person:1}", "a.name"},
      {"{a: [person:1, 5]}", "a"},
      {"{a: [{b: person:1}]}", "a[*].b"},
      {"{a: [{b: person:1}]}", "a.b"},
      {"{a: [1, {b: person:1}]}", "a[WHERE b].b"},
      {"{a: [person:1]}", "a[0]"},
      {"{a: person:1}", "a->likes"},
      {"{id: person:1}", "->likes.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " at " + c.path);
    Value t = val(c.target);
    const auto r = fetch(t, path(c.path));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().name(), "NsEmpty");
  }
  Value t = val("[[person:1]]");
  const auto r = fetch(t, std::span<const Part>());
  ASSERT_FALSE(r.has_value()) << "an empty path fetches every record id of nested arrays";
}

TEST_F(PathFetch, AFailingConditionEndsTheWalk) {
  Value t = Value(Object{{{"a", arr({val("{x: 1}"), Value(Object{{{"x", failing()}}})})}}});
  const auto r = fetch(t, path("a[WHERE x].x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().name(), "InvalidModel");
}

}  // namespace engine_eval_paths_path_fetch_test
}  // namespace tolvane::eval
