#include "engine/err/held.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace tolvane::err {
namespace engine_err_held_test {

// Stand-ins for the higher layers' types: one compared by its own ==, one by its HeldText, and a
// counter of live copies to see that the holder owns exactly one.
int live = 0;

struct Name {
  std::string text;
  Name(std::string t) : text(std::move(t)) { ++live; }
  Name(const Name& o) : text(o.text) { ++live; }
  ~Name() { --live; }
  friend bool operator==(const Name&, const Name&) = default;
};

struct Shared {
  std::shared_ptr<const int> p;
};

}  // namespace engine_err_held_test

template <>
struct HeldText<engine_err_held_test::Name> {
  static std::string display(const engine_err_held_test::Name& n) { return n.text; }
  static std::string debug(const engine_err_held_test::Name& n) { return "Name(" + n.text + ")"; }
};

template <>
struct HeldText<engine_err_held_test::Shared> {
  static std::string display(const engine_err_held_test::Shared& s) { return std::to_string(*s.p); }
  static std::string debug(const engine_err_held_test::Shared& s) { return "Shared(" + std::to_string(*s.p) + ")"; }
  static bool equal(const engine_err_held_test::Shared& a, const engine_err_held_test::Shared& b) {
    return a.p == b.p || *a.p == *b.p;
  }
};

namespace engine_err_held_test {

TEST(Held, ShowsAndReadsBackThroughTheTableItWasMadeWith) {
  const Held h = Name("ada");
  EXPECT_EQ(h.display(), "ada");
  EXPECT_EQ(h.debug(), "Name(ada)");
  EXPECT_EQ(h.get<Name>().text, "ada");
  EXPECT_FALSE(h.empty());
}

TEST(Held, CopiesOwnTheirValueAndCompareByIt) {
  {
    Held a = Name("x");
    Held b = a;
    EXPECT_EQ(live, 2);
    EXPECT_NE(&a.get<Name>(), &b.get<Name>());
    EXPECT_EQ(a, b);
    b = Held(Name("y"));
    EXPECT_NE(a, b);
    b = a;
    b = b;  // NOLINT: self-assignment keeps the value
    EXPECT_EQ(b.get<Name>().text, "x");
    EXPECT_EQ(live, 2);
  }
  EXPECT_EQ(live, 0);
  // Values of two types differ; a type's own equality is used when its HeldText gives one.
  EXPECT_NE(Held(Name("1")), Held(Shared{std::make_shared<const int>(1)}));
  EXPECT_EQ(Held(Shared{std::make_shared<const int>(1)}), Held(Shared{std::make_shared<const int>(1)}));
  EXPECT_NE(Held(Shared{std::make_shared<const int>(1)}), Held(Shared{std::make_shared<const int>(2)}));
  EXPECT_EQ(live, 0);
}

TEST(Held, MovesHandTheValueOverAndLeaveAnEmptyHolder) {
  Held a = Name("m");
  const Name* inside = &a.get<Name>();
  Held b = std::move(a);
  EXPECT_EQ(&b.get<Name>(), inside);
  EXPECT_TRUE(a.empty());  // NOLINT: the moved-from state is part of the contract
  EXPECT_EQ(a.display(), "");
  EXPECT_EQ(a, Held());
  EXPECT_NE(a, b);
  a = std::move(b);
  EXPECT_EQ(a.get<Name>().text, "m");
  b = Held();
  EXPECT_EQ(live, 1);
}

}  // namespace engine_err_held_test
}  // namespace tolvane::err
