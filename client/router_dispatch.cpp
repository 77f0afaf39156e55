/*
 * Carries out client requests against a RouterState and turns each outcome into a reply.
 * route_request picks a handler by method; the handler checks the shape of the values, then
 * changes the session or variables, or runs work on the datastore. Record methods build a
 * statement that goes through run_single and run_statement to take_single_result, which shapes the
 * answer. Session, variables, session values and followed live queries last from one request to
 * the next, so the order of requests matters. Nothing here locks the state, so calls on the same
 * state must not overlap.
 */
#include "client/router_dispatch.h"

#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include "client/router_export.h"
#include "client/router_signup.h"
#include "engine/dbs/datastore.h"
#include "engine/iam/signin.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/log.h"

namespace tolvane::client {
namespace {

constexpr std::string_view kRouterLogTarget = "tolvane::client::router";

RouteReply answer(sql::Value value) { return DbResponse(std::move(value)); }
RouteReply answer_none() { return answer(sql::Value()); }
RouteReply refuse(DbClientError error) { return std::unexpected(std::move(error)); }

// The client never sends these; the router answers them instead of stopping.
RouteReply malformed(std::string_view method) {
  return refuse(EngineError(err::Internal{"malformed " + std::string(method) + " request"}));
}

// Gives a pointer into v, or null when v holds another kind. The pointer is good only while v
// lives and keeps its kind, so take what is needed before v is moved from or reassigned.
template <class T>
const T* as(const sql::Value& v) {
  return std::get_if<T>(&v.variant());
}

bool is_none_or_null(const sql::Value& v) { return as<sql::Value::None>(v) || as<sql::Value::Null>(v); }

// Each run gets its own copy, so what a request adds to or changes in it does not reach the
// variables kept in the state.
dbs::Variables copy_vars(const ParamMap& vars) { return dbs::Variables(vars.begin(), vars.end()); }

// The target, the data and whether one record is named; values must hold one or two.
struct ResourceParts {
  sql::Values what;
  // Stays NONE when the request held only a target, and data_clause then leaves the clause out.
  sql::Value data;
  bool single = false;
};

// Moves the target and data out of values, so the caller must not read them afterwards. An array
// target is spread into separate targets: [a, b] gives two entries in what, while a table or
// record gives one.
ResourceParts statement_from_resource(std::vector<sql::Value>& values) {
  ResourceParts parts;
  sql::Value target = std::move(values[0]);
  if (values.size() == 2) parts.data = std::move(values[1]);
  // Must be read before target is moved below. Only a bare record counts as single; an array
  // holding one record does not, so its answer stays a list.
  parts.single = as<sql::Thing>(target) != nullptr;
  if (auto* list = std::get_if<sql::Array>(&target.variant())) {
    parts.what.values = std::move(list->values);
  } else {
    parts.what.values.push_back(std::move(target));
  }
  return parts;
}

// Wraps the data in the clause kind chosen by Expr. NONE and NULL both mean no clause at all, so
// an update without data carries no CONTENT, MERGE or PATCH part.
template <class Expr>
std::optional<sql::Data> data_clause(sql::Value data) {
  if (is_none_or_null(data)) return std::nullopt;
  return sql::Data(Expr{std::move(data)});
}

// One statement run as a query of its own, answered as one value or a list.
DbResult<sql::Value> run_statement(dbs::Datastore& ds, const iam::Session& session, const ParamMap& vars,
                                   sql::Statement statement, bool single, dbs::SessionValues& kept) {
  // The list is filled by push_back because a braced initializer list would copy the statement
  // instead of moving it.
  std::vector<sql::Statement> list;
  list.push_back(std::move(statement));
  auto responses = ds.process(sql::Query{sql::Statements(std::move(list))}, session, copy_vars(vars), kept);
  if (!responses) return fail(std::move(responses).error());
  return take_single_result(single, std::move(*responses));
}

// Runs the statement with the state's own session and variables. The session values are passed by
// reference, the same ones that query uses, while the variables are copied on the way.
RouteReply run_single(RouterState& state, sql::Statement statement, bool single) {
  auto value = run_statement(*state.datastore, state.session, state.vars, std::move(statement), single,
                             state.session_values);
  if (!value) return refuse(std::move(value).error());
  return answer(std::move(*value));
}

// Builds the statement for one of the six record methods. values holds the target and, optionally,
// the data; stored_form and stored_pages are used by the select branch alone.
RouteReply record_method(RouterState& state, RequestMethod method, std::vector<sql::Value> values,
                         std::string_view name, bool stored_form = false,
                         std::shared_ptr<sql::stored::RecordPageSender> stored_pages = nullptr) {
  if (values.empty() || values.size() > 2) return malformed(name);
  ResourceParts parts = statement_from_resource(values);
  switch (method) {
    case RequestMethod::Create: {
      sql::CreateStatement s;
      s.what = std::move(parts.what);
      s.data = data_clause<sql::Data::ContentExpression>(std::move(parts.data));
      s.output = sql::Output(sql::Output::After{});
      // Always asks for a single answer, even when the target is a table: a result list of one
      // record is unwrapped to that record.
      return run_single(state, std::move(s), true);
    }
    case RequestMethod::Update:
    case RequestMethod::Merge:
    case RequestMethod::Patch: {
      sql::UpdateStatement s;
      s.what = std::move(parts.what);
      if (method == RequestMethod::Update) {
        s.data = data_clause<sql::Data::ContentExpression>(std::move(parts.data));
      } else if (method == RequestMethod::Merge) {
        s.data = data_clause<sql::Data::MergeExpression>(std::move(parts.data));
      } else {
        s.data = data_clause<sql::Data::PatchExpression>(std::move(parts.data));
      }
      // The answer shows the records after the change. parts.single makes it one value for a named
      // record and a list for a table.
      s.output = sql::Output(sql::Output::After{});
      return run_single(state, std::move(s), parts.single);
    }
    case RequestMethod::Delete: {
      sql::DeleteStatement s;
      s.what = std::move(parts.what);
      // The answer shows the records as they were before the deletion, since afterwards there is
      // no content left to show. Any data sent with the request is ignored.
      s.output = sql::Output(sql::Output::Before{});
      return run_single(state, std::move(s), parts.single);
    }
    // Handles Select, the one method route_request sends here without a case above. A new record
    // method needs its own case, or it would run as a plain select.
    default: {
      sql::SelectStatement s;
      s.expr.fields.push_back(sql::Field(sql::Field::All{}));
      s.what = std::move(parts.what);
      s.stored_form = stored_form;
      s.stored_pages.to = std::move(stored_pages);
      return run_single(state, std::move(s), parts.single);
    }
  }
}

RouteReply insert(RouterState& state, std::vector<sql::Value> values) {
  if (values.size() != 2) return malformed("insert");
  sql::InsertStatement s;
  s.into = std::move(values[0]);
  // Must be decided before values[1] is moved into the statement. An array of rows is answered
  // with a list, anything else with one value.
  const bool single = as<sql::Array>(values[1]) == nullptr;
  s.data = sql::Data(sql::Data::SingleExpression{std::move(values[1])});
  s.output = sql::Output(sql::Output::After{});
  return run_single(state, std::move(s), single);
}

// The one credentials object of Signin and Signup, moved out.
std::optional<sql::Object> credentials(std::vector<sql::Value>& values) {
  if (values.size() != 1) return std::nullopt;
  auto* object = std::get_if<sql::Object>(&values[0].variant());
  if (!object) return std::nullopt;
  return std::move(*object);
}

// The token has two layers: the outer one holds an error, the inner one may be empty on success.
// An empty inner token is answered with NONE, a present one with its text.
RouteReply signin(RouterState& state, std::vector<sql::Value>& values) {
  auto creds = credentials(values);
  if (!creds) return malformed("signin");
  auto token = iam::signin(*state.datastore, state.session, std::move(*creds));
  if (!token) return refuse(std::move(token).error());
  if (!*token) return answer_none();
  return answer(sql::Value(sql::Strand{std::move(**token)}));
}

RouteReply signup(RouterState& state, std::vector<sql::Value>& values) {
  auto creds = credentials(values);
  if (!creds) return malformed("signup");
  auto token = scope_signup(*state.datastore, state.session, std::move(*creds));
  if (!token) return refuse(std::move(token).error());
  return answer(sql::Value(sql::Strand{std::move(*token)}));
}

RouteReply authenticate(RouterState& state, std::vector<sql::Value>& values) {
  if (values.size() != 1 || !as<sql::Strand>(values[0])) return malformed("authenticate");
  // The token goes with this request whatever the outcome.
  const std::string token = std::move(std::get<sql::Strand>(values[0].variant()).value);
  auto verified = iam::verify_token(*state.datastore, state.session, token);
  if (!verified) return refuse(std::move(verified).error());
  return answer_none();
}

// Sets the namespace, the database or both. NONE leaves that part as it is, so (NONE, "shop")
// changes only the database, and two NONEs are refused. All checks come before the first
// assignment, so a refused request leaves the session unchanged.
RouteReply use(RouterState& state, std::vector<sql::Value>& values) {
  if (values.size() != 2) return malformed("use");
  const auto* ns = as<sql::Strand>(values[0]);
  const auto* db = as<sql::Strand>(values[1]);
  const bool ns_ok = ns || as<sql::Value::None>(values[0]);
  const bool db_ok = db || as<sql::Value::None>(values[1]);
  if (!ns_ok || !db_ok || (!ns && !db)) return malformed("use");
  if (ns) state.session.ns = ns->value;
  if (db) state.session.db = db->value;
  return answer_none();
}

RouteReply set(RouterState& state, std::vector<sql::Value>& values) {
  if (values.size() < 2) return malformed("set");
  const auto* name = as<sql::Strand>(values[0]);
  if (!name) return malformed("set");
  // The value sees its own name as NONE, not as its previous value.
  dbs::Variables vars = copy_vars(state.vars);
  vars.insert_or_assign(name->value, sql::Value());
  // name points into values[0], so moving values[1] out leaves it valid. If the computation fails,
  // the variable keeps its earlier value.
  auto computed = state.datastore->compute(std::move(values[1]), state.session, std::move(vars));
  if (!computed) return refuse(std::move(computed).error());
  // Setting a variable to something that computes to NONE removes it, so no NONE entries are
  // stored by this method.
  if (as<sql::Value::None>(*computed)) {
    state.vars.erase(name->value);
  } else {
    state.vars.insert_or_assign(name->value, std::move(*computed));
  }
  return answer_none();
}

// Removing a name that was not set does nothing, and a first value that is not text is passed
// over; both are answered with NONE like a real removal.
RouteReply unset(RouterState& state, std::vector<sql::Value>& values) {
  if (values.empty()) return malformed("unset");
  if (const auto* name = as<sql::Strand>(values[0])) state.vars.erase(name->value);
  return answer_none();
}

RouteReply query(RouterState& state, std::optional<QueryWithBindings> q) {
  if (!q) return malformed("query");
  dbs::Variables vars = copy_vars(state.vars);
  // A binding beats a session variable of the same name, for this query only. With x = 1 in the
  // state and x = 2 bound, the query sees 2 and the next request sees 1 again.
  for (auto& [name, value] : q->bindings.entries) vars.insert_or_assign(name, std::move(value));
  auto responses = state.datastore->process(std::move(q->query), state.session, std::move(vars), state.session_values);
  if (!responses) return refuse(std::move(responses).error());
  return DbResponse(collect_query_response(std::move(*responses)));
}

// Registers where the notifications of a live query go, keyed by its id. Without a sender there is
// nothing to register. Registering the same id again replaces the earlier sender.
RouteReply live(RouterState& state, RequestParams& params) {
  if (!params.notification_sender) return answer_none();
  if (params.values.empty()) return malformed("live");
  if (const auto* id = as<sql::Uuid>(params.values[0])) {
    state.live_queries.insert_or_assign(*id, std::move(*params.notification_sender));
  }
  return answer_none();
}

RouteReply kill(RouterState& state, std::vector<sql::Value>& values) {
  if (values.size() != 1 || !as<sql::Uuid>(values[0])) return malformed("kill");
  const sql::Uuid id = *as<sql::Uuid>(values[0]);
  // The stream stops being followed whatever becomes of the KILL.
  state.live_queries.erase(id);
  auto killed = kill_live_query(*state.datastore, id, state.session, state.vars);
  if (!killed) return refuse(std::move(killed).error());
  return answer(std::move(*killed));
}

}  // namespace

// Reads the 16 bytes as two 64-bit halves; memcpy does so without any alignment demand on the
// array. Multiplying one half matters: with a bare XOR, every id whose halves are equal would hash
// to 0.
std::size_t UuidBytesHash::operator()(const sql::Uuid& id) const noexcept {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  std::memcpy(&a, id.bytes.data(), 8);
  std::memcpy(&b, id.bytes.data() + 8, 8);
  return static_cast<std::size_t>(a ^ (b * 0x9e3779b97f4a7c15ULL));
}

// Looks at the first response only. When single is set, a list of one gives its element, a list of
// any other length gives NONE, NULL gives NONE, and other values pass unchanged: [r] becomes r, []
// becomes NONE. Without single the result is returned as it is, and no responses at all give an
// empty list.
DbResult<sql::Value> take_single_result(bool single, std::vector<dbs::Response> responses) {
  // The first response as collect_query_response would give it, without the query response
  // (and the client handle it holds) made for every request around it.
  if (responses.empty()) {
    if (single) return sql::Value();
    return sql::Value(sql::Array{});
  }
  dbs::Response& first = responses.front();
  if (!first.result) return fail(DbClientError(std::move(first.result).error()));
  DbResult<sql::Value> result = std::move(*first.result);
  if (!single) return result;
  if (auto* list = std::get_if<sql::Array>(&result->variant())) {
    if (list->values.size() == 1) return std::move(list->values[0]);
    return sql::Value();
  }
  if (is_none_or_null(*result)) return sql::Value();
  return result;
}

DbResult<sql::Value> kill_live_query(dbs::Datastore& ds, const sql::Uuid& id, const iam::Session& session,
                                     ParamMap vars) {
  // Session values made just for this run and dropped with it, so the kill neither sees nor
  // changes those kept in the router's state.
  dbs::SessionValues made;
  return run_statement(ds, session, vars, sql::Statement(sql::KillStatement{sql::Value(id)}), true, made);
}

// Gives the session a fresh random id and marks it as realtime.
void start_session(RouterState& state) {
  state.session.realtime = true;
  state.session.id = sql::uuid_text(sql::uuid_v4());
}

// Stops following all live queries, then has the engine end them. Without a datastore only the
// first part applies. A failure is logged and not returned, so the caller carries on, as
// Invalidate does with its reset.
void end_session(RouterState& state) {
  state.live_queries.clear();
  if (!state.datastore) return;
  auto ended = state.datastore->end_session(state.session);
  if (!ended) log::warn(kRouterLogTarget, "Failed to end the session's live queries; {}", ended.error().to_string());
}

void forward_notification(RouterState& state, dbs::Notification notification) {
  auto it = state.live_queries.find(notification.id);
  if (it == state.live_queries.end()) return;  // nobody follows this live query
  // Copied now because the notification is moved into the channel below, and the id is still
  // needed if the send fails.
  sql::Uuid id = notification.id;
  // Never waits for a reader: past the live query's bound its oldest waiting notification goes.
  auto sent = it->second.send_dropping_oldest(std::move(notification));
  if (sent.has_value()) return;
  // The stream was released: stop following and end the live query in the engine.
  state.live_queries.erase(it);
  auto killed = kill_live_query(*state.datastore, id, state.session, state.vars);
  if (!killed) {
    // No request is waiting for this outcome, so a failure can only be logged; the entry is
    // already gone from live_queries.
    log::warn(kRouterLogTarget, "Failed to kill live query '{}'; {}", sql::uuid_text(id), killed.error().to_string());
  }
}

// Owns the request for the whole call, so handlers may move values out of it. values refers into
// it and is used by most of the methods.
RouteReply route_request(RouterState& state, RouterRequest request) {
  auto& values = request.params.values;
  switch (request.method) {
    case RequestMethod::Use:
      return use(state, values);
    case RequestMethod::Set:
      return set(state, values);
    case RequestMethod::Unset:
      return unset(state, values);
    case RequestMethod::Health:
      return answer_none();
    case RequestMethod::Version:
      return answer(sql::Value(sql::Strand{std::string(kEngineVersion)}));
    case RequestMethod::Invalidate:
      // Must come before the reset: the engine is handed the session as it was while its live
      // queries were running.
      end_session(state);
      iam::session_reset(state.session);
      return answer_none();
    case RequestMethod::Query:
      return query(state, std::move(request.params.query));
    case RequestMethod::Live:
      return live(state, request.params);
    case RequestMethod::Kill:
      return kill(state, values);
    case RequestMethod::Create:
      return record_method(state, request.method, std::move(values), "create");
    case RequestMethod::Select:
      return record_method(state, request.method, std::move(values), "select", request.params.stored_form,
                           std::move(request.params.stored_pages));
    case RequestMethod::Update:
      return record_method(state, request.method, std::move(values), "update");
    case RequestMethod::Merge:
      return record_method(state, request.method, std::move(values), "merge");
    case RequestMethod::Patch:
      return record_method(state, request.method, std::move(values), "patch");
    case RequestMethod::Delete:
      return record_method(state, request.method, std::move(values), "delete");
    case RequestMethod::Insert:
      return insert(state, std::move(values));
    case RequestMethod::Signin:
      return signin(state, values);
    case RequestMethod::Signup:
      return signup(state, values);
    case RequestMethod::Authenticate:
      return authenticate(state, values);
    case RequestMethod::Export:
      return export_method(state, request.params);
    case RequestMethod::Import:
      return import_method(state, request.params);
  }
  // Reached only when method holds a number that matches none of the cases; it is refused like
  // other malformed requests.
  return malformed("unknown");
}

}  // namespace tolvane::client
