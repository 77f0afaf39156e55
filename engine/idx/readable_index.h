// Whether an index reads only what the session may read. A session judged by permissions may use
// an index, or be told what a unique entry holds, only when every field the index's path reads,
// on every table it passes through, is readable to it in full: the select permission of each such
// table is FULL and no field the path reads there (or any field inside it) has a select permission
// other than FULL. A path may pass through a record link wherever a value along it may be one: a
// field defined with a type that holds no record leads nowhere else, one typed `record<a, b>`
// only into those tables, any other into every table of the database. A type is enforced on the
// writes made after it, so it is trusted only where every stored record of the table holds what
// it allows there: records stored before the type may hold any link. That is checked by a pass
// over the table's records, once per table and path in a statement, and the pass is kept for the
// statements after it until a write of the table's records or a change of definitions
// (kvs/stored_link_proofs.h): a type alone proves nothing later either, since a write begun
// before the type was defined commits after it by the old definitions, and an import writes
// without them. A path step that runs a
// condition, a graph step or a method may read anything, so such an index is never the session's.
// Otherwise the index's entries would choose records, or name values and holders, by what the
// session may not see; its conditions are then judged as the table scan judges them, over the
// records as the session may read them. A session that is not judged sees every index.
//
// Full-text search stays the session's all the same: its match is judged on the value the
// session reads at the indexed path (full_text_searches.h). A SEARCH index over the table's own
// field (a path that passes no link), hidden only by row clauses of that table (its select
// permission, the field's, or that of a part of it such as `tags.*`), may propose records
// (`IndexReach::kRows`): what the session reads there is a part of what the index analysed, so
// every record it could match is proposed. Any other SEARCH index the session may not read
// proposes nothing: the table is scanned, and the index lends only its analyzer and statistics.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>
#include <string>
#include <string_view>
#include <utility>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/kvs/definition_handles.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/index.h"

namespace tolvane::idx {

// What a session may do with an index: use it, let it propose records each judged on its own, or
// nothing.
enum class IndexReach { kFull, kRows, kNone };

class ReadableIndexes {
 public:
  // A judged session's view; the definitions are read as the paths need them.
  static Result<ReadableIndexes> load(const dbs::Frame& frame, std::string_view table);

  Result<IndexReach> reach(const dbs::Frame& frame, const sql::DefineIndexStatement& ix);
  Result<bool> readable(const dbs::Frame& frame, const sql::DefineIndexStatement& ix) {
    return TRY(reach(frame, ix)) == IndexReach::kFull;
  }

 private:
  struct TableView {
    IndexReach table = IndexReach::kFull;
    kvs::SharedDefs<sql::DefineFieldStatement> fields;
  };
  Result<const TableView*> view(const dbs::Frame& frame, const std::string& table);
  Result<const std::vector<std::string>*> every_table(const dbs::Frame& frame);
  // Whether every record stored in `table` holds at `prefix` links into `targets` alone.
  Result<bool> stored_links_within(const dbs::Frame& frame, const std::string& table, std::span<const sql::Part> prefix,
                                   const std::vector<std::string>& targets);
  Result<bool> scan_links_within(const dbs::Frame& frame, const std::string& table, std::span<const sql::Part> prefix,
                                 const std::vector<std::string>& targets);
  Result<IndexReach> path_reach(const dbs::Frame& frame, const std::string& table, const sql::Idiom& col,
                                std::size_t from);

  bool judged_ = false;
  std::string table_;
  std::map<std::string, TableView, std::less<>> tables_;
  std::optional<std::vector<std::string>> every_table_;
  std::map<std::pair<std::string, std::size_t>, IndexReach> reached_;
  // The stored records checked against a type, by table and path (the targets follow from both).
  struct Proof {
    std::string table;
    std::vector<sql::Part> prefix;
    bool holds = false;
  };
  std::vector<Proof> proven_;
  bool may_link_ = false;  // whether the path of the index asked about may pass a link
};

// How many passes over a table's records this process made to prove where its links lead (tests
// read it).
std::uint64_t stored_link_passes();

// The same answer for one index, its definitions read for it alone: whether it is readable in full.
Result<bool> index_readable(const dbs::Frame& frame, const sql::DefineIndexStatement& ix);

// A unique conflict (IndexExists) as the session of `frame` may be told it, where it rose from a
// write made without permission checks (an event's, a view's): IndexExistsHidden unless that
// session may read in full what the holder's index reads. Any other error is as it was.
Result<EngineError> unique_conflict_for_session(const dbs::Frame& frame, EngineError e);

}  // namespace tolvane::idx
