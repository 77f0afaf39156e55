/*
 * Exercises the private cache through its free functions, mostly without a shared cache, so that
 * what it answers comes from its own entries. Lists of named tables serve as payloads, and
 * pointers, use counts and weak pointers show who still holds them. The later tests cover the
 * change from short list to map, the change count, and the spreading of a table's listings when a
 * link to a shared cache ends.
 */
#include "engine/kvs/cache.h"
#include "engine/kvs/shared_definition_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/ast/statements/define/token.h"

namespace tolvane::kvs {
namespace engine_kvs_cache_test {

using namespace std::string_view_literals;

Key b(std::string_view s) { return Key(s.begin(), s.end()); }

// The variant order is part of what callers rely on (the index names the kind).
static_assert(std::is_same_v<std::variant_alternative_t<0, CacheEntry>, entry::DatabaseDef>);
static_assert(std::is_same_v<std::variant_alternative_t<1, CacheEntry>, entry::FunctionDef>);
static_assert(std::is_same_v<std::variant_alternative_t<4, CacheEntry>, entry::NamespaceDef>);
static_assert(std::is_same_v<std::variant_alternative_t<5, CacheEntry>, entry::ParamDef>);
static_assert(std::is_same_v<std::variant_alternative_t<6, CacheEntry>, entry::TableDef>);
// Kinds 9, 19 and 23 carry the same payload type, as do 14 and 24. A swap within either group
// would leave the payload types in place, so the kinds themselves are compared.
static_assert(std::is_same_v<std::variant_alternative_t<9, CacheEntry>, entry::DatabaseTokens>);
static_assert(std::is_same_v<std::variant_alternative_t<14, CacheEntry>, entry::ForeignTables>);
static_assert(std::is_same_v<std::variant_alternative_t<19, CacheEntry>, entry::NamespaceTokens>);
static_assert(std::is_same_v<std::variant_alternative_t<23, CacheEntry>, entry::ScopeTokens>);
static_assert(std::is_same_v<std::variant_alternative_t<24, CacheEntry>, entry::Tables>);
static_assert(std::is_same_v<std::variant_alternative_t<25, CacheEntry>, entry::IdGenerator>);
static_assert(std::is_same_v<std::variant_alternative_t<26, CacheEntry>, entry::TableListings>);

// Sets nothing but the names, which is enough to tell lists apart. An empty argument gives an
// empty list behind a non-null handle, so name checks through front() need at least one name.
SharedDefs<sql::DefineTableStatement> tables(std::vector<std::string_view> names) {
  std::vector<sql::DefineTableStatement> out;
  for (auto n : names) {
    sql::DefineTableStatement t;
    t.name.value = std::string(n);
    out.push_back(std::move(t));
  }
  return std::make_shared<const std::vector<sql::DefineTableStatement>>(std::move(out));
}

TEST(DefinitionCache, AHitSharesTheCachedListWithoutCopyingIt) {
  DefinitionCache cache;
  EXPECT_FALSE(tx_cache_get(cache, b("k")).has_value());
  auto list = tables({"a", "b"});
  tx_cache_set(cache, b("k"), entry::Tables{list});
  auto hit = tx_cache_get(cache, b("k"));
  ASSERT_TRUE(hit.has_value());
  const auto* tbs = std::get_if<entry::Tables>(&*hit);
  ASSERT_NE(tbs, nullptr);
  // The same address, not just equal contents: the list was neither copied when stored nor when
  // read.
  EXPECT_EQ(tbs->value.get(), list.get());
  EXPECT_EQ(list.use_count(), 3);  // ours, the cache's, the hit's
  // Keys are exact bytes: neither a prefix nor a longer key hits.
  EXPECT_FALSE(tx_cache_get(cache, b("")).has_value());
  EXPECT_FALSE(tx_cache_get(cache, b("k\0"sv)).has_value());
}

TEST(DefinitionCache, ReplacingAnEntryLeavesEarlierHoldersTheirCopy) {
  DefinitionCache cache;
  auto first = tables({"a"});
  std::weak_ptr<const std::vector<sql::DefineTableStatement>> watch = first;
  tx_cache_set(cache, b("k"), entry::Tables{first});
  auto held = tx_cache_get(cache, b("k"));
  // From here the list has two holders, the cache and `held`. The replacement below releases the
  // cache's, and `held` alone keeps it alive.
  first.reset();
  tx_cache_set(cache, b("k"), entry::Tables{tables({"z"})});
  EXPECT_EQ(cache.size(), 1u);
  ASSERT_FALSE(watch.expired());  // still held by `held`
  EXPECT_EQ(std::get<entry::Tables>(*held).value->front().name.value, "a");
  EXPECT_EQ(std::get<entry::Tables>(*tx_cache_get(cache, b("k"))).value->front().name.value, "z");
  held.reset();
  EXPECT_TRUE(watch.expired());  // freed with its last holder
}

TEST(DefinitionCache, AListUnderSeveralKeysLivesUntilItsLastEntryGoes) {
  auto cache = std::make_unique<DefinitionCache>();
  auto list = tables({"a"});
  std::weak_ptr<const std::vector<sql::DefineTableStatement>> watch = list;
  tx_cache_set(*cache, b("k1"), entry::Tables{list});
  // Tables and ForeignTables take the same handle type, so one list can lie under two keys as two
  // kinds.
  tx_cache_set(*cache, b("k2"), entry::ForeignTables{list});
  list.reset();
  // The entry returned is a temporary that gives up its handle at the end of this statement, which
  // leaves the one under k2 as the last.
  tx_cache_remove(*cache, b("k1"));
  EXPECT_FALSE(watch.expired());
  cache.reset();  // released with its transaction
  EXPECT_TRUE(watch.expired());
}

TEST(DefinitionCache, RemoveAndClear) {
  DefinitionCache cache;
  // Nothing is linked or stored yet, so the removal passes both the empty short list and the empty
  // map.
  EXPECT_FALSE(tx_cache_remove(cache, b("k")).has_value());
  tx_cache_set(cache, b("k"), entry::Tables{tables({})});
  tx_cache_set(cache, b("j"), entry::Tables{tables({})});
  auto removed = tx_cache_remove(cache, b("k"));
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(std::holds_alternative<entry::Tables>(*removed));
  EXPECT_FALSE(tx_cache_get(cache, b("k")).has_value());
  // Only j is left by now, so this shows a clear emptying a cache that still holds something.
  cache.clear();
  EXPECT_TRUE(cache.empty());
  EXPECT_FALSE(tx_cache_get(cache, b("j")).has_value());
  tx_cache_set(cache, b("j"), entry::Tables{tables({})});  // usable after a clear
  EXPECT_TRUE(tx_cache_get(cache, b("j")).has_value());
}

TEST(DefinitionCache, AnIdGeneratorCopyIsIndependentUntilStoredBack) {
  DefinitionCache cache;
  tx_cache_set(cache, b("/!ni"), entry::IdGenerator{b("/!ni"), std::vector<std::uint32_t>{3, 7}, 9, false});
  auto copy = std::get<entry::IdGenerator>(*tx_cache_get(cache, b("/!ni")));
  // The copy becomes {7}, 10, true while the cached state must stay {3, 7}, 9, false. Were the
  // state shared like the definition lists, the second lookup would show these edits.
  copy.available->erase(copy.available->begin());
  copy.next = 10;
  copy.updated = true;
  const auto cached = std::get<entry::IdGenerator>(*tx_cache_get(cache, b("/!ni")));
  EXPECT_EQ(cached, (entry::IdGenerator{b("/!ni"), std::vector<std::uint32_t>{3, 7}, 9, false}));
  // Replaces the state under the same key, so that the next lookup equals the edited copy.
  tx_cache_set(cache, b("/!ni"), copy);
  EXPECT_EQ(std::get<entry::IdGenerator>(*tx_cache_get(cache, b("/!ni"))), copy);
}

TEST(DefinitionCache, KindsWithTheSamePayloadAreNotTakenForEachOther) {
  DefinitionCache cache;
  auto tokens = std::make_shared<const std::vector<sql::DefineTokenStatement>>();
  tx_cache_set(cache, b("k"), entry::DatabaseTokens{tokens});
  auto hit = tx_cache_get(cache, b("k"));
  EXPECT_NE(std::get_if<entry::DatabaseTokens>(&*hit), nullptr);
  // The token kinds hold the same list type and differ only in the number N of their template,
  // which is enough to make them separate alternatives of the variant.
  EXPECT_EQ(std::get_if<entry::NamespaceTokens>(&*hit), nullptr);
  EXPECT_EQ(std::get_if<entry::ScopeTokens>(&*hit), nullptr);
}

// Entries on either side of the short list (the first ones, then the map) are set, replaced,
// removed and found alike, and a place freed in the short list is taken by the next new entry.
// The keys share a long prefix and differ in their last byte or their length.
TEST(DefinitionCache, EntriesAreAnsweredAlikeOnEitherSideOfTheShortList) {
  // With kShortEntries at 8 this is 12: indices 0 to 7 fill the short list and 8 to 11 go to the
  // map.
  constexpr std::size_t n = DefinitionCache::kShortEntries + 4;
  const auto key_of = [](std::size_t i) {
    Key k = b("/*ns\0*db\0*table\0!fd"sv);
    // Index 0 ends in "a", 1 in "xb", 2 in "xxc" and 3 in "d" again without padding. Keys 0 and 3
    // thus have equal lengths and are told apart by their last byte alone.
    k.resize(k.size() + i % 3, 'x');  // three lengths
    k.push_back(static_cast<std::uint8_t>('a' + i));
    return k;
  };
  // Gives "-" for a miss and "?" for an entry of another kind, so a failed comparison tells the
  // two apart.
  const auto name_at = [&](const DefinitionCache& cache, std::size_t i) -> std::string {
    auto hit = tx_cache_get(cache, key_of(i));
    if (!hit) return "-";
    const auto* tbs = std::get_if<entry::Tables>(&*hit);
    return tbs == nullptr ? "?" : tbs->value->front().name.value;
  };
  DefinitionCache cache;
  for (std::size_t i = 0; i < n; ++i) tx_cache_set(cache, key_of(i), entry::Tables{tables({std::to_string(i)})});
  EXPECT_EQ(cache.size(), n);
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(name_at(cache, i), std::to_string(i)) << i;
  EXPECT_FALSE(tx_cache_get(cache, b("/*ns\0*db\0*table\0!fd"sv)).has_value());  // the shared prefix alone

  struct Case {
    std::size_t at;  // an index before or after kShortEntries
  };
  // Indices 0 and 7 start in the short list, first and last; 8 and 11 are the first and last that
  // went to the map.
  for (const Case c : {Case{0}, Case{DefinitionCache::kShortEntries - 1}, Case{DefinitionCache::kShortEntries},
                       Case{n - 1}}) {
    // Replaced where it lies, on either side, so the size stays at 12.
    tx_cache_set(cache, key_of(c.at), entry::Tables{tables({"new"})});
    EXPECT_EQ(cache.size(), n) << c.at;
    EXPECT_EQ(name_at(cache, c.at), "new") << c.at;
    auto removed = tx_cache_remove(cache, key_of(c.at));
    ASSERT_TRUE(removed.has_value()) << c.at;
    EXPECT_EQ(std::get<entry::Tables>(*removed).value->front().name.value, "new");
    EXPECT_EQ(cache.size(), n - 1) << c.at;
    EXPECT_EQ(name_at(cache, c.at), "-") << c.at;
    EXPECT_FALSE(tx_cache_remove(cache, key_of(c.at)).has_value()) << c.at;
    // A removal from the short list shifts its later entries, so each of the other keys is looked
    // up again to show that none was lost or mixed up.
    for (std::size_t i = 0; i < n; ++i) {
      if (i != c.at) EXPECT_EQ(name_at(cache, i), std::to_string(i)) << c.at << " " << i;
    }
    // After removing 0 or 7 the short list holds seven entries and takes the key back at its end.
    // After 8 or 11 it is still full, and the key returns to the map.
    tx_cache_set(cache, key_of(c.at), entry::Tables{tables({std::to_string(c.at)})});
    EXPECT_EQ(cache.size(), n) << c.at;
  }
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(name_at(cache, i), std::to_string(i)) << i;
  // Entries lie on both sides here, so the clear has to empty the list and the map alike.
  cache.clear();
  EXPECT_TRUE(cache.empty());
  for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(name_at(cache, i), "-") << i;
}

// The change count moves with each replacement, removal and clear, never with a new entry or a
// lookup, so a handle taken while it stays the same is still what a lookup answers.
TEST(DefinitionCache, TheChangeCountMovesOnlyWhenAnEntryCouldAnswerOtherwise) {
  struct Case {
    const char* what;
    std::function<void(DefinitionCache&)> op;
    bool counts;
  };
  // An entry of another kind counts as a replacement because the search goes by key alone. A
  // removal that finds nothing returns before it counts.
  const Case cases[] = {
      {"new entry", [](DefinitionCache& c) { tx_cache_set(c, b("n"), entry::Tables{tables({})}); }, false},
      {"hit", [](DefinitionCache& c) { (void)tx_cache_get(c, b("k")); }, false},
      {"miss", [](DefinitionCache& c) { (void)tx_cache_get(c, b("absent")); }, false},
      {"replacement", [](DefinitionCache& c) { tx_cache_set(c, b("k"), entry::Tables{tables({"z"})}); }, true},
      {"another kind", [](DefinitionCache& c) { tx_cache_set(c, b("k"), entry::ForeignTables{tables({})}); }, true},
      {"removal", [](DefinitionCache& c) { (void)tx_cache_remove(c, b("k")); }, true},
      {"removal of nothing", [](DefinitionCache& c) { (void)tx_cache_remove(c, b("absent")); }, false},
      {"clear", [](DefinitionCache& c) { c.clear(); }, true},
  };
  for (const Case& c : cases) {
    DefinitionCache cache;
    // A new entry, which counts nothing. It gives the hit, replacement and removal cases something
    // under "k" to work on.
    tx_cache_set(cache, b("k"), entry::Tables{tables({"a"})});
    const std::uint64_t before = cache.changes();
    c.op(cache);
    // Compares only whether the count moved, not by how much.
    EXPECT_EQ(cache.changes() != before, c.counts) << c.what;
  }
}

// A table's listings held together are stored under their own keys when the sharing ends, by
// either way of ending it, so that each listing answers what the set answered; an entry already
// under one of the keys stays, and the spreading counts no change.
TEST(DefinitionCache, EndingTheSharingStoresEachListingOfASetUnderItsKey) {
  // Only the views are filled in. The other lists keep their default handles, yet each must still
  // be spread as an entry of its own kind.
  const auto lists = std::make_shared<TableLists>();
  lists->views = tables({"view"});
  lists->fields_key = b("/f");
  lists->indexes_key = b("/i");
  lists->events_key = b("/e");
  lists->views_key = b("/v");
  lists->lives_key = b("/l");
  const auto own_views = tables({"own"});
  for (const bool by_removal : {false, true}) {
    SharedDefinitionCache shared;
    DefinitionCache cache;
    cache.share(&shared, shared.generation());
    // Stored before the spread, which finds "/v" taken and must leave this list there.
    tx_cache_set(cache, b("/v"), entry::ForeignTables{own_views});
    tx_cache_set(cache, b("\0set"), entry::TableListings{lists});
    // While the link lasts, a lookup does not look inside a set: the key of one of its lists
    // misses in both caches.
    EXPECT_FALSE(tx_cache_get(cache, b("/f")).has_value());
    const std::uint64_t before = cache.changes();
    if (by_removal) {
      // Finds nothing, but ends the link first and then settles, so the spread has already
      // happened inside this call.
      ASSERT_FALSE(tx_cache_remove(cache, b("absent")).has_value());
    } else {
      // Here the spread is only marked as due, and the lookup of "/f" below carries it out.
      cache.stop_sharing();
    }
    EXPECT_FALSE(cache.sharing());
    EXPECT_EQ(cache.changes(), before) << by_removal;
    const auto fields = tx_cache_get(cache, b("/f"));
    ASSERT_TRUE(fields.has_value() && std::holds_alternative<entry::Fields>(*fields)) << by_removal;
    EXPECT_TRUE(std::holds_alternative<entry::Indexes>(*tx_cache_get(cache, b("/i"))));
    EXPECT_TRUE(std::holds_alternative<entry::Events>(*tx_cache_get(cache, b("/e"))));
    EXPECT_TRUE(std::holds_alternative<entry::LiveQueries>(*tx_cache_get(cache, b("/l"))));
    EXPECT_EQ(std::get<entry::ForeignTables>(*tx_cache_get(cache, b("/v"))).value.get(), own_views.get());
    // Six entries: the set itself, "/v" stored above, and "/f", "/i", "/e" and "/l" from the
    // spread.
    EXPECT_EQ(cache.size(), 6u);
  }
  // Removing a list held only in the set answers and takes out the list the set held.
  SharedDefinitionCache shared;
  DefinitionCache cache;
  cache.share(&shared, shared.generation());
  tx_cache_set(cache, b("\0set"), entry::TableListings{lists});
  // The removal ends the sharing, spreads the set and only then searches, so "/v" is found
  // although it was never stored on its own.
  const auto removed = tx_cache_remove(cache, b("/v"));
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(std::get<entry::ForeignTables>(*removed).value.get(), lists->views.get());
  // The set still holds the views, but the spread is done once, so "/v" does not come back with
  // this lookup.
  EXPECT_FALSE(tx_cache_get(cache, b("/v")).has_value());
}

}  // namespace engine_kvs_cache_test
}  // namespace tolvane::kvs
