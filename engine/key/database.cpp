/*
 * Builds the keys of one database's records and the half-open bounds that list its definitions.
 * The layouts stay in the records' kFields: encode passes a filled record to encode_key, while a
 * bound is made from a record type and the two database names alone. Nothing is kept between
 * calls, so a prefix and a suffix belong together only when they come from the same record type
 * and the same names.
 */
#include "engine/key/database.h"

namespace tolvane::key {

// clang-format off
Result<Key> key_ml_prefix(std::string_view ns, std::string_view db) { return range_begin(with_names<DatabaseModel>(ns, db)); }
// With ns "a" and db "b" the two model bounds are 2F2A6100 2A6200 216D6C followed by 00 and by FF;
// a model named "m" continues with 6D and falls between them.
Result<Key> key_ml_suffix(std::string_view ns, std::string_view db) { return range_end(with_names<DatabaseModel>(ns, db)); }
Result<Key> key_pa_prefix(std::string_view ns, std::string_view db) { return range_begin(with_names<DatabaseParameter>(ns, db)); }
Result<Key> key_pa_suffix(std::string_view ns, std::string_view db) { return range_end(with_names<DatabaseParameter>(ns, db)); }
Result<Key> key_tb_prefix(std::string_view ns, std::string_view db) { return range_begin(with_names<DatabaseTable>(ns, db)); }
Result<Key> key_tb_suffix(std::string_view ns, std::string_view db) { return range_end(with_names<DatabaseTable>(ns, db)); }
Result<Key> key_az_prefix(std::string_view ns, std::string_view db) { return range_begin(with_names<DatabaseAnalyzer>(ns, db)); }
Result<Key> key_az_suffix(std::string_view ns, std::string_view db) { return range_end(with_names<DatabaseAnalyzer>(ns, db)); }
Result<Key> key_fc_prefix(std::string_view ns, std::string_view db) { return range_begin(with_names<DatabaseFunction>(ns, db)); }
Result<Key> key_fc_suffix(std::string_view ns, std::string_view db) { return range_end(with_names<DatabaseFunction>(ns, db)); }
Result<Key> key_sc_prefix(std::string_view ns, std::string_view db) { return range_begin(with_names<DatabaseScope>(ns, db)); }
Result<Key> key_sc_suffix(std::string_view ns, std::string_view db) { return range_end(with_names<DatabaseScope>(ns, db)); }
// clang-format on

Result<Key> DatabaseRoot::encode() const { return encode_key(*this); }
Result<Key> DatabaseAnalyzer::encode() const { return encode_key(*this); }
Result<Key> DatabaseFunction::encode() const { return encode_key(*this); }
Result<Key> DatabaseModel::encode() const { return encode_key(*this); }
Result<Key> DatabaseParameter::encode() const { return encode_key(*this); }
Result<Key> DatabaseScope::encode() const { return encode_key(*this); }
Result<Key> DatabaseTable::encode() const { return encode_key(*this); }
Result<Key> DatabaseToken::encode() const { return encode_key(*this); }
Result<Key> DatabaseUser::encode() const { return encode_key(*this); }
Result<Key> DatabaseVersionstamp::encode() const { return encode_key(*this); }
Result<Key> ScopeRoot::encode() const { return encode_key(*this); }
Result<Key> ScopeToken::encode() const { return encode_key(*this); }
// This key begins 2F 2B where the keys made from names begin 2F 2A, so it lies outside the ranges
// built above.
Result<Key> DatabaseTableIdentifier::encode() const { return encode_key(*this); }

}  // namespace tolvane::key
