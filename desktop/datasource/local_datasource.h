// LocalDatasource: the app's one connection to its embedded engine, with the namespace and the
// database already selected, and the record operations of the stored tables (stored_table.h).
//
//   auto ds = LocalDatasource::open(DatasourceConfig{});          // "./tolvanedb.db"
//   DataResult<std::vector<RoomModel>> rooms = ds->select_all<RoomModel>("room");
//
// Every operation is one client request, blocking the calling thread until the engine answers;
// every client failure comes back as DataError::Nimbra with the client's error inside. Records are
// read back into T through their JSON form (a record that does not fit T fails the whole call).
// The table argument is always one of the app's table literals.
//
// Ownership: the datasource owns its client handle; the shared cell (datasource_cell.h) owns the
// one datasource of the process and lends it out. Threads: any number at once (the client handle
// takes requests from several threads).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/connection.h"
#include "client/methods.h"
#include "desktop/datasource/data_error.h"
#include "desktop/models/content_value.h"
#include "engine/sql/stored/record_pages.h"

namespace tolvane::desktop::datasource {

inline constexpr std::string_view kDatabasePath = "./tolvanedb.db";
inline constexpr std::string_view kNamespace = "tolvane_ns";
inline constexpr std::string_view kDatabase = "tolvane_db";

// Where the datasource opens its engine. The default is relative, under the process's working
// directory (the headless driver's); the window gives its per-user data directory, and tests a
// temporary directory or a stand-in router.
struct DatasourceConfig {
  std::string path{kDatabasePath};
  client::RouterSpawn spawn = client::spawn_router_task;
};

class LocalDatasource {
 public:
  // Connects a new client to the storage endpoint of `config.path` (unbounded request queue; no
  // version question for a local engine), then selects namespace and database in one request.
  static DataResult<LocalDatasource> open(const DatasourceConfig& config);

  // Creates one record in `table` with `content`; the created records.
  template <class T>
  DataResult<std::vector<T>> create(std::string_view table, T content) const {
    return lift(client::create(db_, table).content(std::move(content)).get());
  }

  // Every record of `table`, in the engine's order; none gives an empty list.
  template <class T>
  DataResult<std::vector<T>> select_all(std::string_view table) const {
    return lift(client::select<T>(db_, table).get());
  }

  // Every record of `table` as the engine's value, unread: a list (None and Null an empty one), so
  // that a reply can be written straight from it.
  DataResult<sql::Value> select_all_value(std::string_view table) const;

  // Where a stored-form read hands its pages (engine/sql/stored/record_pages.h): `take(reader,
  // page)` for each page that comes while the store still reads, and `take_rest(reader, pages)`
  // once with those still waiting when the answer is in, all on the reading thread, in order.
  struct StoredPagesReader {
    void (*take)(void* reader, sql::stored::RecordPage page);
    void (*take_rest)(void* reader, std::vector<sql::stored::RecordPage> pages);
    void* reader;
  };
  // A reader with members take(page) and take_rest(pages) as such.
  template <class Reader>
  static StoredPagesReader pages_to(Reader& reader) {
    return {[](void* r, sql::stored::RecordPage page) { static_cast<Reader*>(r)->take(std::move(page)); },
            [](void* r, std::vector<sql::stored::RecordPage> pages) { static_cast<Reader*>(r)->take_rest(std::move(pages)); },
            &reader};
  }

  // Every record of `table` as its stored bytes, handed to `pages` page by page while the engine
  // reads the table and then in the answer (one Bytes value holding the batch of the records after
  // the last page, engine/sql/stored/record_batch.h; the pages and it in the engine's order), when
  // the engine answers the table's SELECT in the stored form (nothing computed or hidden for a
  // plain record: eval/statements/select_stored.h; a reader takes each record only where it is its
  // own answer); else the records' values, as the ordinary SELECT answers, and the reader drops
  // whatever pages it took; nullopt on any failure, which select_all_value then meets and words as
  // ever (the reader drops its pages then too).
  std::optional<sql::Value> select_all_stored(std::string_view table, StoredPagesReader pages) const;
  // Such a batch as the records' values, the list select_all_value gives: each record that is its
  // own answer decoded here, each other one (a datetime or a future beside its fields) read again
  // alone by its id, so that no statement holds more than one record however large the table;
  // nullopt where the batch is damaged, a record's bytes do not decode or a read fails (the caller
  // then reads the table as values, which words the failure).
  std::optional<sql::Value> values_of_stored(sql::Value stored) const;
  // The answer of a SELECT of one record (the record, or nothing when there is none); nullopt on a
  // failure.
  std::optional<sql::Value> select_record_value(const sql::Thing& record) const;

  // The records of such a value, as select_all reads them.
  template <class T>
  static DataResult<std::vector<T>> records_of(sql::Value list) {
    return lift(client::value_into_caller_type<std::vector<T>>(std::move(list)));
  }

  // The record of `table` whose id part is `id` taken verbatim as a text id; DBOperationError
  // when there is none.
  template <class T>
  DataResult<T> select_one(std::string_view table, std::string_view id) const {
    auto found = client::select<T>(db_, table, id).get();
    if (!found) return data_fail(DataError::nimbra(std::move(found).error()));
    if (!*found) return data_fail(DataError::not_found());
    return std::move(**found);
  }

  // Without an id: deletes every record of `table` and answers them (an empty table gives an
  // empty list). With an id: deletes that record and answers it alone, or DBOperationError.
  template <class T>
  DataResult<std::vector<T>> remove(std::string_view table, std::optional<std::string_view> id = std::nullopt) const {
    if (!id) return lift(client::delete_<T>(db_, table).get());
    auto gone = client::delete_<T>(db_, table, *id).get();
    if (!gone) return data_fail(DataError::nimbra(std::move(gone).error()));
    if (!*gone) return data_fail(DataError::not_found());
    std::vector<T> out;
    out.push_back(std::move(**gone));
    return out;
  }

  // Replaces every record of `table` with one record per content, in one transaction and one
  // request: the previous records stay whole unless every delete and create succeeds and the
  // transaction commits. The engine's answers are not read back; the first statement's failure
  // (or the commit's) is the save's.
  DataResult<void> replace_all(std::string_view table, std::vector<sql::Value> contents) const;

  const client::DbClient& client() const { return db_; }

 private:
  explicit LocalDatasource(client::DbClient db) : db_(std::move(db)) {}

  template <class V>
  static DataResult<V> lift(client::DbResult<V> r) {
    if (!r) return data_fail(DataError::nimbra(std::move(r).error()));
    return std::move(*r);
  }

  client::DbClient db_;
};

}  // namespace tolvane::desktop::datasource
