// The rows of the catalogue agree with their key kinds: a definition's own key lies in its kind's
// listing range for its owner, and a neighbouring owner's does not. The reads themselves are in
// definitions_test.cpp.
#include "engine/kvs/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tolvane::kvs {
namespace engine_kvs_catalogue_test {

// Owner names "o" of the kind's level, the definition named "x"; the sibling owner's last name is "ob".
template <class K>
void expect_row_consistent(const char* what) {
  SCOPED_TRACE(what);
  constexpr std::size_t n = def::owner_names(K::kLevel);
  auto owner_of = [](std::string_view last) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return key::with_names<typename K::KeyKind>((I + 1 == n ? last : std::string_view("o"))...);
    }(std::make_index_sequence<n>{});
  };
  // The owner's names, then "x" (and "1" for a model's version).
  auto own = [&](std::string_view last) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return key::with_names<typename K::KeyKind>(
          (I < n ? (I + 1 == n ? last : std::string_view("o")) : (I == n ? std::string_view("x") : "1"))...);
    }(std::make_index_sequence<key::field::name_count<typename K::KeyKind>()>{});
  };
  const typename K::KeyKind owner = owner_of("o");
  const Key begin = key::range_begin(owner).value();
  const Key end = catalogue::detail::listing_end(owner).value();
  const Key mine = own("o").encode().value();
  EXPECT_LE(begin, mine);
  EXPECT_LT(mine, end);
  if constexpr (n > 0) {
    const Key theirs = own("ob").encode().value();
    EXPECT_FALSE(begin <= theirs && theirs < end);
  }
}

TEST(Catalogue, EveryRowsKeysLieInItsListingRange) {
  expect_row_consistent<def::Namespace>("Namespace");
  expect_row_consistent<def::RootUser>("RootUser");
  expect_row_consistent<def::NamespaceUser>("NamespaceUser");
  expect_row_consistent<def::NamespaceToken>("NamespaceToken");
  expect_row_consistent<def::Database>("Database");
  expect_row_consistent<def::DatabaseUser>("DatabaseUser");
  expect_row_consistent<def::DatabaseToken>("DatabaseToken");
  expect_row_consistent<def::Analyzer>("Analyzer");
  expect_row_consistent<def::Function>("Function");
  expect_row_consistent<def::Param>("Param");
  expect_row_consistent<def::Model>("Model");
  expect_row_consistent<def::Scope>("Scope");
  expect_row_consistent<def::ScopeToken>("ScopeToken");
  expect_row_consistent<def::Table>("Table");
  expect_row_consistent<def::Event>("Event");
  expect_row_consistent<def::Field>("Field");
  expect_row_consistent<def::Index>("Index");
  expect_row_consistent<def::View>("View");
}

TEST(Catalogue, LiveQueriesListPastEveryId) {
  key::TableLq top = key::with_names<key::TableLq>("n", "d", "t");
  top.lq.bytes.fill(0xFF);
  const key::TableLq owner = key::with_names<key::TableLq>("n", "d", "t");
  const Key begin = key::range_begin(owner).value();
  const Key end = catalogue::detail::listing_end(owner).value();
  const Key last = top.encode().value();
  EXPECT_LE(begin, last);
  EXPECT_LT(last, end);
}

TEST(Catalogue, NotFoundErrorsNameWhatIsMissing) {
  EXPECT_EQ(EngineError(def::Table::not_found(key::DatabaseTable{"n", "d", "room"})).to_string(),
            EngineError(err::TbNotFound{"room"}).to_string());
  EXPECT_EQ(EngineError(def::DatabaseUser::not_found(key::DatabaseUser{"n", "d", "bob"})).kind(),
            EngineErrorKind::UserDbNotFound);
}

}  // namespace engine_kvs_catalogue_test
}  // namespace tolvane::kvs
