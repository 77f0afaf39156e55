// The entries of M-tree nodes in one sorted array, against an ordered map (a leaf's) and multimap
// (an internal node's) of the same order: seeded draws of inserts, lookups and removals agree in
// every answer and in the order of iteration, over objects that compare equal without being the
// same vector (an internal node's equal objects in the order they came); and an insert refused
// an allocation leaves the entries as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/idx/trees/mtree_entries.h"
#include "engine/idx/trees/mtree_node.h"
#include "engine/rt/memory_account.h"
#include "testing/random_index_values.h"

namespace tolvane::idx {
namespace engine_idx_trees_mtree_entries_test {

using Entries = MTreeNode::LeafMap;
using Reference = std::map<VectorHandle, ObjectProperties, VectorHandleOrder>;
using Routing = MTreeNode::InternalMap;
using RoutingReference = std::multimap<VectorHandle, RoutingProperties, VectorHandleOrder>;

VectorHandle f64(std::vector<double> xs) { return std::make_shared<const Vector>(Vector{std::move(xs)}); }
VectorHandle f32(std::vector<float> xs) { return std::make_shared<const Vector>(Vector{std::move(xs)}); }

ObjectProperties props_of(double parent_dist, std::uint64_t doc) {
  ObjectProperties props;
  props.parent_dist = parent_dist;
  props.docs.insert(doc);
  return props;
}

// A pool of distinct objects in a lattice small enough that draws meet the same one again, each
// drawn anew as a vector of its own (equal, not shared): -0.0 for 0.0 among them, shorter vectors
// before their extensions, and F32 vectors after every F64 one.
class ObjectDraws {
 public:
  explicit ObjectDraws(std::uint64_t seed) : rng_(seed) {}

  std::size_t pool() const { return 3 * 3 * 3 + 3 + 3; }
  VectorHandle object(std::size_t i) {
    const auto coordinate = [&](std::size_t c) {
      const double x = static_cast<double>(c);
      return c == 0 && rng_() % 2 == 0 ? -0.0 : x;
    };
    if (i < 27) return f64({coordinate(i / 9), coordinate(i / 3 % 3), coordinate(i % 3)});
    if (i < 30) return f64({coordinate(i - 27)});
    return f32({static_cast<float>(i - 30), 1.0F});
  }
  VectorHandle any() { return object(below(pool())); }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

 private:
  std::mt19937_64 rng_;
};

template <class Got, class Want>
void expect_same(const Got& got, const Want& want, const std::string& at) {
  ASSERT_EQ(got.size(), want.size()) << at;
  ASSERT_EQ(got.empty(), want.empty()) << at;
  auto w = want.begin();
  for (const auto& [object, props] : got) {
    ASSERT_EQ(*object, *w->first) << at << ": " << debug(object) << " where " << debug(w->first);
    ASSERT_EQ(props, w->second) << at << ": " << debug(object);
    ++w;
  }
}

TEST(MTreeEntries, ALeafsAgreeWithAnOrderedMapAtEveryCountWhereALeafTurns) {
  for (const std::uint64_t seed : test::index_property_seeds(185, 1)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    ObjectDraws draws(seed);
    std::uint64_t doc = 0;
    // A node's capacity c: its leaves hold 0 to c entries, and c + 1 for the moment before a split.
    for (const std::size_t capacity : {std::size_t{4}, std::size_t{10}}) {
      for (const std::size_t count : {std::size_t{0}, std::size_t{1}, capacity - 1, capacity, capacity + 1}) {
        for (int round = 0; round < 20; ++round) {
          const std::string at = "capacity " + std::to_string(capacity) + ", count " + std::to_string(count) +
                                 ", round " + std::to_string(round);
          Entries got;
          Reference want;
          // Filled up to the count in draw order, then through inserts of held and new objects,
          // lookups and removals that keep it about there.
          while (got.size() < count) {
            const VectorHandle object = draws.any();
            const ObjectProperties props = props_of(static_cast<double>(doc % 7), doc);
            ++doc;
            const auto [g, g_fresh] = got.try_emplace(object, props);
            const auto [w, w_fresh] = want.try_emplace(object, props);
            ASSERT_EQ(g_fresh, w_fresh) << at;
            ASSERT_EQ(g->second, w->second) << at;
          }
          expect_same(got, want, at + ", filled");
          for (int step = 0; step < 40; ++step) {
            const VectorHandle object = draws.any();
            const ObjectProperties props = props_of(static_cast<double>(doc % 5), doc);
            ++doc;
            const std::size_t op = draws.below(6);
            if (op == 0) {
              const auto [g, g_fresh] = got.emplace(object, props);
              const auto [w, w_fresh] = want.emplace(object, props);
              ASSERT_EQ(g_fresh, w_fresh) << at;
              ASSERT_EQ(*g->first, *w->first) << at;
            } else if (op == 1) {
              const auto g = got.emplace_hint(got.end(), object, props);
              const auto w = want.emplace_hint(want.end(), object, props);
              ASSERT_EQ(*g->first, *w->first) << at;
              ASSERT_EQ(g->second, w->second) << at;
            } else if (op == 2) {
              got[object].docs.insert(doc);
              want[object].docs.insert(doc);
            } else if (op <= 4 && !want.empty()) {
              // The removal of a held object (or of none, half the time), then the same again.
              const auto g = got.find(object);
              const auto w = want.find(object);
              ASSERT_EQ(g == got.end(), w == want.end()) << at << ": " << debug(object);
              if (w != want.end()) {
                const auto g_next = got.erase(g);
                const auto w_next = want.erase(w);
                ASSERT_EQ(g_next == got.end(), w_next == want.end()) << at;
                if (w_next != want.end()) ASSERT_EQ(*g_next->first, *w_next->first) << at;
              }
            } else {
              // Only the lookup: every object of the pool is where the map has it.
              for (std::size_t i = 0; i < draws.pool(); ++i) {
                const VectorHandle probe = draws.object(i);
                const auto g = got.find(probe);
                const auto w = want.find(probe);
                ASSERT_EQ(g == got.end(), w == want.end()) << at << ": " << debug(probe);
                if (w != want.end()) ASSERT_EQ(g->second, w->second) << at;
              }
            }
            expect_same(got, want, at + ", step " + std::to_string(step));
            // Back toward the count: the draws above add more than they take.
            while (got.size() > count + 1) {
              const auto w = std::next(want.begin(), static_cast<std::ptrdiff_t>(draws.below(want.size())));
              const auto g = got.find(w->first);
              ASSERT_NE(g, got.end()) << at;
              got.erase(g);
              want.erase(w);
            }
          }
          // Emptied from the front, the back and the middle in turn.
          while (!want.empty()) {
            const std::size_t i = want.size() == 1 ? 0 : draws.below(3) == 0 ? 0 : draws.below(want.size());
            const auto w = std::next(want.begin(), static_cast<std::ptrdiff_t>(i));
            got.erase(got.find(w->first));
            want.erase(w);
            expect_same(got, want, at + ", emptying");
          }
          got.clear();
          EXPECT_TRUE(got.empty());
        }
      }
    }
  }
}

// An insert refused its allocation at any point, whether it grows the array or copies the
// document ids it adds, leaves every entry as it was and in its place; the same insert then adds.
TEST(MTreeEntries, ALeafInsertRefusedItsAllocationLeavesTheEntriesAsTheyWere) {
  for (const std::size_t held : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}}) {
    SCOPED_TRACE("held " + std::to_string(held));
    Entries entries;
    entries.reserve(4);
    Reference want;
    for (std::size_t i = 0; i < held; ++i) {
      const VectorHandle object = f64({static_cast<double>(2 * i)});
      entries.try_emplace(object, props_of(0.5, i));
      want.try_emplace(object, props_of(0.5, i));
    }
    // Many ids: their copy allocates. It belongs in the middle, so entries move to make room.
    ObjectProperties many;
    for (std::uint64_t id = 0; id < 5000; id += 3) many.docs.insert(id);
    const VectorHandle object = f64({1.0});
    const std::size_t capacity = entries.capacity();
    bool refused = true;
    std::uint64_t refusals = 0;
    for (std::uint64_t n = 1; refused; ++n) {
      refused = false;
      {
        rt::MemoryAccount probe(std::uint64_t{1} << 40);
        probe.refuse_nth(n);
        const rt::MemoryAccount statement(std::uint64_t{1} << 40);
        try {
          entries.try_emplace(object, many);
        } catch (const rt::MemoryLimitPassed&) {
          refused = true;
        }
      }
      if (refused) {
        ++refusals;
        expect_same(entries, want, "refused at allocation " + std::to_string(n));
        EXPECT_EQ(entries.capacity(), capacity);
      }
      ASSERT_LT(n, 100u) << "never completed";
    }
    EXPECT_GT(refusals, 0u);
    want.try_emplace(object, many);
    expect_same(entries, want, "completed");
  }
}

// An internal node's: every routing entry kept, equal objects after those held, whether added
// one by one (a split's entries), copied in order or from another node (a merge); removals at any
// place.
TEST(MTreeEntries, AnInternalNodesAgreeWithAnOrderedMultimapAtEveryCountWhereANodeTurns) {
  for (const std::uint64_t seed : test::index_property_seeds(186, 1)) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TOLVANE_PROPERTY_SEED=" + std::to_string(seed) + " repeats it)");
    ObjectDraws draws(seed);
    NodeId next = 1;
    for (const std::size_t capacity : {std::size_t{4}, std::size_t{10}}) {
      for (const std::size_t count : {std::size_t{0}, std::size_t{1}, capacity - 1, capacity, capacity + 1}) {
        for (int round = 0; round < 20; ++round) {
          const std::string at = "capacity " + std::to_string(capacity) + ", count " + std::to_string(count) +
                                 ", round " + std::to_string(round);
          Routing got;
          RoutingReference want;
          // Distinct node ids tell equal objects apart: the order among them shows.
          const auto routing = [&] { return RoutingProperties{next++, static_cast<double>(next % 3), 1.0}; };
          while (got.size() < count) {
            const VectorHandle object = draws.object(draws.below(4));
            const RoutingProperties props = routing();
            ASSERT_EQ(got.emplace(object, props)->second, want.emplace(object, props)->second) << at;
          }
          expect_same(got, want, at + ", filled");
          for (int step = 0; step < 40; ++step) {
            // Few objects, so that equal ones meet.
            const VectorHandle object = draws.object(draws.below(draws.below(2) == 0 ? 4 : draws.pool()));
            const RoutingProperties props = routing();
            const std::size_t op = draws.below(4);
            if (op == 0) {
              ASSERT_EQ(got.emplace(object, props)->second, want.emplace(object, props)->second) << at;
            } else if (op == 1) {
              const std::pair<VectorHandle, RoutingProperties> entry(object, props);
              ASSERT_EQ(got.insert(entry)->second, want.insert(entry)->second) << at;
            } else if (op == 2) {
              ASSERT_EQ(got.emplace_hint(got.end(), object, props)->second,
                        want.emplace_hint(want.end(), object, props)->second) << at;
            } else if (!want.empty()) {
              const auto i = static_cast<std::ptrdiff_t>(draws.below(want.size()));
              const auto g_next = got.erase(std::next(got.begin(), i));
              const auto w_next = want.erase(std::next(want.begin(), i));
              ASSERT_EQ(g_next == got.end(), w_next == want.end()) << at;
              if (w_next != want.end()) ASSERT_EQ(g_next->second, w_next->second) << at;
            }
            expect_same(got, want, at + ", step " + std::to_string(step));
            while (got.size() > count + 1) {
              const auto i = static_cast<std::ptrdiff_t>(draws.below(want.size()));
              got.erase(std::next(got.begin(), i));
              want.erase(std::next(want.begin(), i));
            }
          }
          // A copy in order, and the entries of another node taken over.
          Routing copy;
          for (const auto& [object, props] : got) copy.emplace_hint(copy.end(), object, props);
          expect_same(copy, want, at + ", copied");
          for (const auto& entry : got) {
            copy.insert(entry);
            want.insert(entry);
          }
          expect_same(copy, want, at + ", merged");
        }
      }
    }
  }
}

// An internal node's insert refused the array's growth leaves the entries as they were.
TEST(MTreeEntries, AnInternalInsertRefusedItsAllocationLeavesTheEntriesAsTheyWere) {
  Routing entries;
  entries.reserve(3);
  RoutingReference want;
  for (NodeId i = 0; i < 3; ++i) {
    entries.emplace(f64({1.0}), RoutingProperties{i, 0.0, 1.0});
    want.emplace(f64({1.0}), RoutingProperties{i, 0.0, 1.0});
  }
  std::uint64_t refusals = 0;
  for (bool refused = true; refused;) {
    refused = false;
    {
      rt::MemoryAccount probe(std::uint64_t{1} << 40);
      probe.refuse_nth(refusals + 1);
      const rt::MemoryAccount statement(std::uint64_t{1} << 40);
      try {
        entries.emplace(f64({1.0}), RoutingProperties{9, 0.0, 1.0});
      } catch (const rt::MemoryLimitPassed&) {
        refused = true;
      }
    }
    if (refused) {
      ++refusals;
      expect_same(entries, want, "refused at allocation " + std::to_string(refusals));
      ASSERT_EQ(entries.capacity(), 3u);
    }
    ASSERT_LT(refusals, 100u) << "never completed";
  }
  EXPECT_GT(refusals, 0u);
  want.emplace(f64({1.0}), RoutingProperties{9, 0.0, 1.0});
  expect_same(entries, want, "completed");
}

}  // namespace engine_idx_trees_mtree_entries_test
}  // namespace tolvane::idx
