// Test helper: a store in a temporary directory that runs query text as a user of the embedded
// engine would, with namespace and database "test" selected and no sign-in.
//
// Threads: one caller at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/sql/value/value.h"
#include "testing/temp_dir.h"

namespace tolvane::kvs::rocksdb {
class Db;
}
namespace tolvane::iam {
struct Auth;
}

namespace tolvane::test {

class QueryStore {
 public:
  // A new store in a temporary directory of its own.
  QueryStore();
  // An open store another owner keeps.
  explicit QueryStore(std::shared_ptr<kvs::rocksdb::Db> db);
  ~QueryStore();
  QueryStore(const QueryStore&) = delete;
  QueryStore& operator=(const QueryStore&) = delete;

  // The answer of each statement of `text`, in order; one failure for text that does not parse
  // or a run that fails as a whole.
  std::vector<Result<sql::Value>> run(std::string_view text);
  // The same, run as the signed-in `auth`, whose permissions are judged.
  std::vector<Result<sql::Value>> run_as(std::string_view text, std::shared_ptr<const iam::Auth> auth);
  // The last statement's answer.
  Result<sql::Value> last(std::string_view text);

 private:
  std::vector<Result<sql::Value>> run_with(std::string_view text, dbs::Options opt);

  std::optional<TempDir> dir_;
  std::shared_ptr<kvs::rocksdb::Db> db_;
};

// Each answer of `answers` on a line of its own, a failure as "error: " and its text: two runs
// compare as their lines.
std::string shown_answers(const std::vector<Result<sql::Value>>& answers);
// A record user of the scope "web" of namespace and database "test", signed in as "visitor":
// every permission is judged for it.
std::shared_ptr<const iam::Auth> web_record_user();
// The answers of `text` shown as shown_answers does, run as root or as web_record_user().
std::string shown_run(QueryStore& store, std::string_view text, bool as_user = false);
// Fails the test unless every statement of `text` answers (a fixture's set-up).
void must_answer(QueryStore& store, std::string_view text);

}  // namespace tolvane::test
