#include "engine/key/database.h"

namespace tolvane::key {

// clang-format off
Result<Key> key_ml_prefix(std::string_view ns, std::string_view db) { return range_begin(with_names<DatabaseModel>(ns, db)); }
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

}  // namespace tolvane::key
