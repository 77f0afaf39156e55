#include "engine/key/database.h"

namespace tolvane::key {
namespace {

constexpr std::string_view kAnalyzer = "!az";
constexpr std::string_view kFunction = "!fn";
constexpr std::string_view kModel = "!ml";
constexpr std::string_view kParameter = "!pa";
constexpr std::string_view kScope = "!sc";
constexpr std::string_view kTable = "!tb";
constexpr std::string_view kToken = "!tk";
constexpr std::string_view kUser = "!us";
constexpr std::string_view kVersionstamp = "!vs";

Result<Key> bound(std::string_view ns, std::string_view db, std::string_view marker, std::uint8_t last) {
  return database_head(ns, db).marker(marker).byte(last).finish();
}

Result<Key> definition(std::string_view ns, std::string_view db, std::string_view marker, std::string_view name) {
  return database_head(ns, db).marker(marker).name(name).finish();
}

}  // namespace

Result<Key> DatabaseRoot::encode() const { return database_head(ns, db).finish(); }
Result<Key> DatabaseAnalyzer::encode() const { return definition(ns, db, kAnalyzer, az); }
Result<Key> DatabaseFunction::encode() const { return definition(ns, db, kFunction, fc); }
Result<Key> DatabaseModel::encode() const { return database_head(ns, db).marker(kModel).name(ml).name(vn).finish(); }
Result<Key> DatabaseParameter::encode() const { return definition(ns, db, kParameter, pa); }
Result<Key> DatabaseScope::encode() const { return definition(ns, db, kScope, sc); }
Result<Key> DatabaseTable::encode() const { return definition(ns, db, kTable, tb); }
Result<Key> DatabaseToken::encode() const { return definition(ns, db, kToken, tk); }
Result<Key> DatabaseUser::encode() const { return definition(ns, db, kUser, user); }
Result<Key> DatabaseVersionstamp::encode() const { return database_head(ns, db).marker(kVersionstamp).finish(); }
Result<Key> ScopeRoot::encode() const { return database_head(ns, db).byte(kScopeByte).name(sc).finish(); }

Result<Key> ScopeToken::encode() const {
  return database_head(ns, db).byte(kScopeByte).name(sc).marker(kToken).name(tk).finish();
}

Result<Key> DatabaseTableIdentifier::encode() const {
  KeyWriter w;
  w.byte(kRootByte).byte(kIndexByte).u32(ns).byte(kLevelByte).u32(db).marker("!ti");
  return w.finish();
}

// A listing is the pair of bounds around one marker.
#define TOLVANE_DATABASE_RANGE(prefix, suffix, marker)                                                        \
  Result<Key> prefix(std::string_view ns, std::string_view db) { return bound(ns, db, marker, kRangeStart); } \
  Result<Key> suffix(std::string_view ns, std::string_view db) { return bound(ns, db, marker, kRangeEnd); }

TOLVANE_DATABASE_RANGE(key_ml_prefix, key_ml_suffix, kModel)
TOLVANE_DATABASE_RANGE(key_pa_prefix, key_pa_suffix, kParameter)
TOLVANE_DATABASE_RANGE(key_tb_prefix, key_tb_suffix, kTable)
TOLVANE_DATABASE_RANGE(key_az_prefix, key_az_suffix, kAnalyzer)
TOLVANE_DATABASE_RANGE(key_fc_prefix, key_fc_suffix, kFunction)
TOLVANE_DATABASE_RANGE(key_sc_prefix, key_sc_suffix, kScope)

#undef TOLVANE_DATABASE_RANGE

}  // namespace tolvane::key
