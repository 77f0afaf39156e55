/*
 * Sends the datasource's requests to the embedded engine through the client's router and turns the
 * replies into values or errors. A table can be read as values, or as stored bytes that
 * values_of_stored turns into the same kind of list, asking select_record_value again for records
 * whose bytes are not their own answer. The stored path answers nullopt for a failure, leaving its
 * wording to select_all_value; the other operations return the client's error. A save is one query
 * holding a whole transaction, so its outcome has to be searched for among the statements'
 * answers.
 */
#include "desktop/datasource/local_datasource.h"

#include "client/request.h"
#include "client/resource.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/select.h"
#include "engine/sql/stored/plain_form.h"
#include "engine/sql/stored/record_batch.h"
#include "engine/sql/stored/value_codec.h"

namespace tolvane::desktop::datasource {

DataResult<LocalDatasource> LocalDatasource::open(const DatasourceConfig& config) {
  auto db = client::connect_with_version_check(client::storage_endpoint_from_path(config.path), 0, config.spawn);
  if (!db) return data_fail(DataError::nimbra(std::move(db).error()));
  // On failure the handle connected above goes with this scope, which stops its router.
  auto used = client::use_ns_db(*db, kNamespace, kDatabase);
  if (!used) return data_fail(DataError::nimbra(std::move(used).error()));
  // Reached only with namespace and database selected, so the other methods can name a bare table.
  return LocalDatasource(std::move(*db));
}

DataResult<sql::Value> LocalDatasource::select_all_value(std::string_view table) const {
  // The steps and checks of select_all, in its order, with the reply kept as it came.
  auto first = client::resource_param(client::resource_from_table(table), std::nullopt);
  if (!first) return data_fail(DataError::nimbra(std::move(first).error()));
  auto router = client::client_router_get(db_);
  if (!router) return data_fail(DataError::nimbra(std::move(router).error()));
  std::vector<sql::Value> values;
  values.push_back(std::move(*first));
  client::LocalEngineConnection conn{client::RequestMethod::Select};
  auto value = client::router_execute_value(conn, **router, client::request_params_new(std::move(values)));
  if (!value) return data_fail(DataError::nimbra(std::move(value).error()));
  return client::detail::as_list(std::move(*value));
}

std::optional<sql::Value> LocalDatasource::select_all_stored(std::string_view table, StoredPagesReader pages) const {
  // Unbounded, so the engine's sending of pages never waits for this thread to take them.
  auto [pages_tx, pages_rx] = rt::Channel<sql::stored::RecordPage>::unbounded();
  sql::SelectStatement select;
  select.expr.fields.push_back(sql::Field(sql::Field::All{}));
  select.what.values.push_back(sql::Value(sql::Table{std::string(table)}));
  // This only asks for the stored form; the engine may still answer with ordinary values, which
  // the check at the end lets through.
  select.stored_form = true;
  select.stored_pages.to = std::make_shared<sql::stored::RecordPageSender>(sql::stored::RecordPageSender{std::move(pages_tx)});
  std::vector<sql::Statement> statements;
  statements.emplace_back(std::move(select));
  auto router = client::client_router_get(db_);
  if (!router) return std::nullopt;
  client::RequestParams params;
  params.query = client::QueryWithBindings{sql::Query{sql::Statements(std::move(statements))}, sql::Object{}};
  client::LocalEngineConnection conn{client::RequestMethod::Query};
  auto receiver = client::send_request(conn, **router, std::move(params));
  if (!receiver) return std::nullopt;
  // The engine sends its last page before it answers: every page is taken once the reply is in.
  pages.take_rest(pages.reader,
                  client::detail::read_pages_until_reply(*receiver, pages_rx, rt::Cancellation{}, pages.take, pages.reader));
  // The reader has been given its pages by now, so a nullopt from here on reaches a caller whose
  // reader already holds records that it must drop.
  auto reply = receiver->recv();
  if (!reply || !reply->has_value()) return std::nullopt;
  auto* response = std::get_if<client::QueryResponse>(&**reply);
  // One statement was sent, so exactly one result is expected. Its entry holds the statement's
  // value or error in second.second.
  if (response == nullptr || response->results.size() != 1) return std::nullopt;
  auto& answer = response->results.begin()->second.second;
  if (!answer) return std::nullopt;
  // One Bytes value is the stored form; a list of objects is the ordinary answer, kept so that the
  // table is not read once more.
  if (!client::detail::is_stored_form(*answer) && !std::holds_alternative<sql::Array>(answer->variant()))
    return std::nullopt;
  return std::move(*answer);
}

// Here nullopt means only that the request failed. A record that does not exist still gives a
// value, which values_of_stored turns into an empty list to tell the two cases apart.
std::optional<sql::Value> LocalDatasource::select_record_value(const sql::Thing& record) const {
  auto router = client::client_router_get(db_);
  if (!router) return std::nullopt;
  std::vector<sql::Value> values;
  values.emplace_back(record);
  client::LocalEngineConnection conn{client::RequestMethod::Select};
  auto value = client::router_execute_value(conn, **router, client::request_params_new(std::move(values)));
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<sql::Value> LocalDatasource::values_of_stored(sql::Value stored) const {
  // The ordinary answer is the records' values already.
  if (!client::detail::is_stored_form(stored)) return stored;
  // This refers into the parameter, which the call owns until it returns, so the bytes outlive the
  // loop below.
  const auto& bytes = std::get<sql::Bytes>(stored.variant());
  auto records = sql::stored::RecordBatch::of(bytes.bytes);
  if (!records) return std::nullopt;
  sql::Array values;
  values.values.reserve(static_cast<std::size_t>(records->count()));
  std::span<const std::uint8_t> record;
  for (std::uint64_t i = 0; i < records->count(); ++i) {
    if (!records->next(record)) return std::nullopt;
    // Decoded even when the bytes are not the answer, because the id needed to read the record
    // again is found only in the decoded object.
    auto value = sql::stored::value_from_stored_slice(record);
    if (!value) return std::nullopt;
    if (!sql::stored::stored_record_is_answer(record)) {
      // Read again alone, as the table's SELECT computes it: one record per statement.
      const sql::Thing* thing = nullptr;
      if (const auto* object = std::get_if<sql::Object>(&value->variant())) {
        if (auto id = object->entries.find("id"); id != object->entries.end()) {
          thing = std::get_if<sql::Thing>(&id->second.variant());
        }
      }
      // Without a record id there is nothing to read again, and skipping the record would silently
      // shorten the list, so the whole conversion gives up.
      if (thing == nullptr) return std::nullopt;
      std::optional<sql::Value> answer = select_record_value(*thing);
      if (!answer) return std::nullopt;
      // A record deleted since the table was read is not in the answer, as in a read after it.
      sql::Value list = client::detail::as_list(std::move(*answer));
      auto& found = std::get<sql::Array>(list.variant()).values;
      // With three records of which the second needs a second read and has since been deleted, the
      // list ends up with two values, the first and the third.
      if (found.empty()) continue;
      if (found.size() != 1) return std::nullopt;
      // The engine's answer takes the place of the decoded value, so the record keeps its position
      // in the list.
      value = std::move(found.front());
    }
    values.values.push_back(std::move(*value));
  }
  // The count and the end of the batch must agree; bytes left over after the last counted record
  // make the whole batch unusable.
  if (!records->at_end()) return std::nullopt;
  return sql::Value(std::move(values));
}

namespace {

// A client failure has no engine error inside, so it counts as a failure of its own and not as a
// statement that was not run.
bool replace_not_run(const client::DbClientError& e) {
  const EngineError* db = e.db();
  return db != nullptr && db->get_if<err::QueryNotExecuted>() != nullptr;
}

// The failure of a block: the statement that failed keeps its own error while every other one
// answers that it was not run; a failed commit leaves only the latter, with the reason.
std::optional<client::DbClientError> replace_first_failure(client::QueryResponse& response) {
  std::optional<client::DbClientError> first;
  for (auto& [index, answer] : response.results) {
    if (answer.second) continue;
    // If the answers read not run, not run, own error, not run, the first is only set aside and
    // the third is returned, since it tells why the block failed.
    if (!replace_not_run(answer.second.error())) return std::move(answer.second).error();
    if (!first) first = std::move(answer.second).error();
  }
  // Empty when every statement succeeded, which replace_all takes as a completed save.
  return first;
}

}  // namespace

DataResult<void> LocalDatasource::replace_all(std::string_view table, std::vector<sql::Value> contents) const {
  const sql::Value target(sql::Table{std::string(table)});
  std::vector<sql::Statement> statements;
  // Begin, delete and commit are the three extra statements: two contents make five in all. With
  // no contents the block still deletes, which empties the table.
  statements.reserve(contents.size() + 3);
  statements.emplace_back(sql::BeginStatement{});
  sql::DeleteStatement remove;
  remove.what.values.push_back(target);
  // No output is asked for, so the reply does not carry back the deleted records, nor the created
  // ones below.
  remove.output = sql::Output(sql::Output::None{});
  statements.emplace_back(std::move(remove));
  for (sql::Value& content : contents) {
    sql::CreateStatement create;
    create.what.values.push_back(target);
    create.data = sql::Data(sql::Data::ContentExpression{std::move(content)});
    create.output = sql::Output(sql::Output::None{});
    statements.emplace_back(std::move(create));
  }
  statements.emplace_back(sql::CommitStatement{});

  auto router = client::client_router_get(db_);
  if (!router) return data_fail(DataError::nimbra(std::move(router).error()));
  client::RequestParams params;
  params.query = client::QueryWithBindings{sql::Query{sql::Statements(std::move(statements))}, sql::Object{}};
  client::LocalEngineConnection conn{client::RequestMethod::Query};
  auto receiver = client::send_request(conn, **router, std::move(params));
  if (!receiver) return data_fail(DataError::nimbra(std::move(receiver).error()));
  // Failure can show at three depths: no reply arrives, the reply is itself an error, or a
  // response arrives in which a statement failed.
  auto reply = receiver->recv();
  if (!reply) return data_fail(DataError::nimbra(client::reply_receive_failure()));
  if (!reply->has_value()) return data_fail(DataError::nimbra(std::move(*reply).error()));
  auto* response = std::get_if<client::QueryResponse>(&**reply);
  if (response == nullptr) {
    return data_fail(DataError::nimbra(client::cerr::InternalError{"unexpected single value to a query request"}));
  }
  // Without this look into the response, a transaction that was not committed would be reported as
  // saved.
  if (auto failed = replace_first_failure(*response)) return data_fail(DataError::nimbra(std::move(*failed)));
  return {};
}

}  // namespace tolvane::desktop::datasource
