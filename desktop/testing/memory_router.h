// Test stand-in for the embedded engine behind the client: a router that keeps records in memory
// per table and answers Use, Create, Select and Delete the way the engine does (records carry
// their record id; a create on an existing id fails; generated ids for content without one), and
// a Query of one BEGIN … COMMIT block of such deletes and creates, all applied or none.
// Requests (or, inside a block, statements) can be made to fail per method and table.
//
//   MemoryRouter mem;
//   Dispatcher app(DatasourceConfig{"./tolvanedb.db", mem.spawn()});
//   mem.fail(RequestMethod::Delete, "room");
//
// State is behind a mutex; the script runs on the stand-in's serving thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/codec.h"
#include "engine/sql/ast/statement.h"
#include "testing/fake_router.h"

namespace tolvane::test {

class MemoryRouter {
 public:
  MemoryRouter() {
    fake_.answer = [s = state_](const client::RouterRequest& r) { return s->answer(r); };
  }

  client::RouterSpawn spawn() { return fake_.spawn(); }
  tolvane::testing::FakeRouter& fake() { return fake_; }

  void fail(client::RequestMethod method, std::string table) {
    std::lock_guard g(state_->mu);
    state_->failing.emplace(method, std::move(table));
  }
  void heal() {
    std::lock_guard g(state_->mu);
    state_->failing.clear();
  }
  // Puts a record straight into a table (one no command writes, such as "camera").
  void put(const std::string& table, sql::Value record) {
    std::lock_guard g(state_->mu);
    state_->tables[table].push_back(std::move(record));
  }
  std::vector<sql::Value> table(const std::string& name) const {
    std::lock_guard g(state_->mu);
    auto it = state_->tables.find(name);
    return it == state_->tables.end() ? std::vector<sql::Value>{} : it->second;
  }
  std::size_t requests() const { return fake_.seen().size(); }

 private:
  struct State {
    mutable std::mutex mu;
    std::map<std::string, std::vector<sql::Value>> tables;
    std::set<std::pair<client::RequestMethod, std::string>> failing;
    int next_id = 0;

    static const sql::Value* id_of(const sql::Value& record) {
      const auto* o = std::get_if<sql::Object>(&record.variant());
      if (o == nullptr) return nullptr;
      auto it = o->entries.find("id");
      return it == o->entries.end() ? nullptr : &it->second;
    }

    static client::DbClientError stand_in_failure() {
      return client::DbClientError(client::cerr::InternalError{"stand-in failure"});
    }

    // Adds `record` to `rows` the way the engine's create does; the failure otherwise.
    std::optional<client::DbClientError> create_row(const std::string& name, std::vector<sql::Value>& rows,
                                                    sql::Value& record) {
      auto& entries = std::get<sql::Object>(record.variant()).entries;
      if (!entries.contains("id")) {
        entries["id"] = sql::Value(desktop::models::thing_from_text_id(name, "gen" + std::to_string(next_id++)));
      }
      for (const auto& row : rows) {
        if (const auto* id = id_of(row); id && *id == entries.at("id")) {
          return client::DbClientError(err::RecordExists{"exists"});
        }
      }
      rows.push_back(record);
      return std::nullopt;
    }

    // One block of whole-table deletes and creates, on copies of the tables until it commits.
    client::RouteReply block(const sql::Query& query) {
      using client::RequestMethod;
      std::map<std::string, std::vector<sql::Value>> changed;
      client::QueryResponse out;
      bool failed = false;
      std::size_t index = 0;
      for (const sql::Statement& stm : query.value.statements) {
        const auto& v = static_cast<const sql::StatementVariant&>(stm);
        if (std::holds_alternative<sql::BeginStatement>(v) || std::holds_alternative<sql::CommitStatement>(v)) continue;
        const sql::Values* what = nullptr;
        RequestMethod method = RequestMethod::Delete;
        if (const auto* d = std::get_if<sql::DeleteStatement>(&v)) what = &d->what;
        if (const auto* c = std::get_if<sql::CreateStatement>(&v)) {
          what = &c->what;
          method = RequestMethod::Create;
        }
        const auto* table = what ? std::get_if<sql::Table>(&what->values.at(0).variant()) : nullptr;
        if (table == nullptr) return std::unexpected(stand_in_failure());
        auto rows = changed.try_emplace(table->value, tables[table->value]).first;
        client::DbResult<sql::Value> result = sql::Value();
        if (failed) {
          result = std::unexpected(client::DbClientError(err::QueryNotExecuted{}));
        } else if (failing.contains({method, table->value})) {
          result = std::unexpected(stand_in_failure());
        } else if (method == RequestMethod::Delete) {
          rows->second.clear();
        } else {
          const auto& c = std::get<sql::CreateStatement>(v);
          sql::Value record = std::get<sql::Data::ContentExpression>(*c.data).value;
          if (auto e = create_row(table->value, rows->second, record)) result = std::unexpected(std::move(*e));
        }
        if (!result) failed = true;
        out.results.emplace(index++, std::pair<client::Stats, client::DbResult<sql::Value>>({}, std::move(result)));
      }
      if (!failed) {
        for (auto& [name, rows] : changed) tables[name] = std::move(rows);
      }
      return client::DbResponse(std::move(out));
    }

    client::RouteReply answer(const client::RouterRequest& r) {
      using client::RequestMethod;
      std::lock_guard g(mu);
      if (r.method == RequestMethod::Use) return client::DbResponse(sql::Value());
      if (r.method == RequestMethod::Query) return block(r.params.query.value().query);
      const sql::Value& what = r.params.values.at(0);
      const auto* table = std::get_if<sql::Table>(&what.variant());
      const auto* thing = std::get_if<sql::Thing>(&what.variant());
      std::string name = table ? table->value : thing ? thing->tb : std::string();
      if (failing.contains({r.method, name})) return std::unexpected(stand_in_failure());
      auto& rows = tables[name];
      if (r.method == RequestMethod::Create) {
        sql::Value record = r.params.values.at(1);
        if (auto e = create_row(name, rows, record)) return std::unexpected(std::move(*e));
        return client::DbResponse(sql::Value(sql::Array{{record}}));
      }
      if (table) {
        sql::Value all(sql::Array{rows});
        if (r.method == RequestMethod::Delete) rows.clear();
        return client::DbResponse(std::move(all));
      }
      for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (const auto* id = id_of(*it); id && *id == sql::Value(*thing)) {
          sql::Value found = *it;
          if (r.method == RequestMethod::Delete) rows.erase(it);
          return client::DbResponse(std::move(found));
        }
      }
      return client::DbResponse(sql::Value());
    }
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
  tolvane::testing::FakeRouter fake_;
};

}  // namespace tolvane::test
