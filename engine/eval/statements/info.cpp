// INFO: the definitions stored at one level as objects of DEFINE texts, read from the cached
// listings under one claim of the transaction. Password hashes and token keys are masked; the
// signing codes of users and scopes are never written.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <type_traits>
#include <variant>

#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/err/result.h"
#include "engine/eval/compute_delegates.h"
#include "engine/iam/types/action.h"
#include "engine/iam/types/resource.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/ast/statements/info.h"
#include "engine/sql/ast/statements/live.h"
#include "engine/sql/text/definition_text.h"
#include "engine/sql/text/display.h"
#include "engine/sql/text/escape.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/sql/value/value.h"

namespace tolvane::eval {
namespace {

using InfoGuard = kvs::SharedTransaction::Guard;

// The statement's text with its secrets masked.
template <class S>
Result<std::string> info_text(const S& statement) {
  auto text = sql::to_redacted_text(sql::Statement(statement));
  if (!text) return fail(err::Internal{"a definition has no text form"});
  return std::move(*text);
}

// A name as an entry key: bare when plain, else between backticks with an inner backtick escaped.
// A key is a name to read, not text to parse, so a backslash stays single (the definition's text,
// which reads back, doubles it).
std::string info_name(const sql::Ident& name) {
  return std::string(sql::escape_delimited(name.value, "`", "`", "\\`").text());
}

// The entry a definition is listed under.
std::string info_key(const sql::DefineModelStatement& d) { return info_name(d.name) + "<" + d.version + ">"; }
std::string info_key(const sql::DefineFieldStatement& d) {
  // A field of one part is listed by its name; a longer path by its text.
  if (d.name.parts.size() == 1) {
    if (const auto* field = std::get_if<sql::Part::Field>(&d.name.parts.front())) return info_name(field->name);
  }
  return sql::display(d.name);
}
std::string info_key(const sql::LiveStatement& d) { return sql::uuid_text(d.id); }
template <class D>
std::string info_key(const D& d) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(d.name)>, sql::Ident>) {
    return info_name(d.name);
  } else {
    return sql::display(d.name);
  }
}

// A definition's text is written from the listed definition itself: a copy of a large one (a
// parameter's value) would be held once more for each text.
template <class D>
Result<std::string> info_value(const D& d) {
  if constexpr (std::is_same_v<D, sql::LiveStatement>) {
    return info_text(d);
  } else {
    auto text = sql::definition_redacted_text(d);
    if (!text) return fail(err::Internal{"a definition has no text form"});
    return std::move(*text);
  }
}

// One result key: every definition of kind K under its owner, by entry key.
// The definitions are read one at a time and only their texts are kept, so a listing holds
// about one copy of what it lists.
template <class K, class... N>
Result<void> info_fill(sql::Object& out, std::string_view result_key, kvs::Transaction& tx, const N&... names) {
  sql::Object inner;
  TRY(kvs::catalogue::list_each<K>(
      tx,
      [&](const typename K::Def& def) -> Result<void> {
        inner.entries.insert_or_assign(info_key(def), sql::Value(sql::Strand{TRY(info_value(def))}));
        return {};
      },
      names...));
  out.entries.insert_or_assign(std::string(result_key), sql::Value(std::move(inner)));
  return {};
}

Result<sql::Value> info_object(Result<sql::Object> built) {
  return sql::Value(TRY(std::move(built)));
}

Result<sql::Object> info_level(const sql::InfoStatement::Root&, const dbs::Options&, kvs::Transaction& tx) {
  sql::Object out;
  TRY(info_fill<kvs::def::Namespace>(out, "namespaces", tx));
  TRY(info_fill<kvs::def::RootUser>(out, "users", tx));
  return out;
}

Result<sql::Object> info_level(const sql::InfoStatement::Ns&, const dbs::Options& opt, kvs::Transaction& tx) {
  const std::string_view ns = TRY(opt.ns());
  sql::Object out;
  TRY(info_fill<kvs::def::Database>(out, "databases", tx, ns));
  TRY(info_fill<kvs::def::NamespaceUser>(out, "users", tx, ns));
  TRY(info_fill<kvs::def::NamespaceToken>(out, "tokens", tx, ns));
  return out;
}

Result<sql::Object> info_level(const sql::InfoStatement::Db&, const dbs::Options& opt, kvs::Transaction& tx) {
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  sql::Object out;
  TRY(info_fill<kvs::def::DatabaseUser>(out, "users", tx, ns, db));
  TRY(info_fill<kvs::def::DatabaseToken>(out, "tokens", tx, ns, db));
  TRY(info_fill<kvs::def::Function>(out, "functions", tx, ns, db));
  TRY(info_fill<kvs::def::Model>(out, "models", tx, ns, db));
  TRY(info_fill<kvs::def::Param>(out, "params", tx, ns, db));
  TRY(info_fill<kvs::def::Scope>(out, "scopes", tx, ns, db));
  TRY(info_fill<kvs::def::Table>(out, "tables", tx, ns, db));
  TRY(info_fill<kvs::def::Analyzer>(out, "analyzers", tx, ns, db));
  return out;
}

Result<sql::Object> info_level(const sql::InfoStatement::Sc& s, const dbs::Options& opt, kvs::Transaction& tx) {
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  sql::Object out;
  TRY(info_fill<kvs::def::ScopeToken>(out, "tokens", tx, ns, db, std::string_view(s.name.value)));
  return out;
}

Result<sql::Object> info_level(const sql::InfoStatement::Tb& s, const dbs::Options& opt, kvs::Transaction& tx) {
  const std::string_view ns = TRY(opt.ns());
  const std::string_view db = TRY(opt.db());
  const std::string_view tb = s.name.value;
  sql::Object out;
  TRY(info_fill<kvs::def::Event>(out, "events", tx, ns, db, tb));
  TRY(info_fill<kvs::def::Field>(out, "fields", tx, ns, db, tb));
  TRY(info_fill<kvs::def::View>(out, "tables", tx, ns, db, tb));
  TRY(info_fill<kvs::def::Index>(out, "indexes", tx, ns, db, tb));
  TRY(info_fill<kvs::def::LiveQuery>(out, "lives", tx, ns, db, tb));
  return out;
}

// The level a user is looked up at: the statement's, else the deepest one selected.
Result<sql::Base> info_user_base(const sql::InfoStatement::User& s, const dbs::Options& opt) {
  const bool has_ns = opt.selected_ns() != nullptr;
  const bool has_db = opt.selected_db() != nullptr;
  if (has_db && !has_ns) return fail(err::NsEmpty{});
  if (s.base) return *s.base;
  if (has_db) return sql::Base(sql::Base::Db{});
  if (has_ns) return sql::Base(sql::Base::Ns{});
  return sql::Base(sql::Base::Root{});
}

Result<sql::Value> info_user(const sql::InfoStatement::User& s, const sql::Base& base, const dbs::Options& opt,
                             kvs::Transaction& tx) {
  const std::string_view user = s.name.value;
  const auto text = [](const sql::DefineUserStatement& d) -> Result<sql::Value> {
    return sql::Value(sql::Strand{TRY(info_value(d))});
  };
  if (std::holds_alternative<sql::Base::Root>(base)) return text(TRY(kvs::catalogue::get<kvs::def::RootUser>(tx, user)));
  const std::string_view ns = TRY(opt.ns());
  if (std::holds_alternative<sql::Base::Ns>(base)) {
    return text(TRY(kvs::catalogue::get<kvs::def::NamespaceUser>(tx, ns, user)));
  }
  const std::string_view db = TRY(opt.db());
  return text(TRY(kvs::catalogue::get<kvs::def::DatabaseUser>(tx, ns, db, user)));
}

}  // namespace

Result<sql::Value> statement_compute(const sql::InfoStatement& s, const dbs::Frame& frame) {
  const dbs::Options& opt = frame.opt();
  if (const auto* user = std::get_if<sql::InfoStatement::User>(&s)) {
    const sql::Base base = TRY(info_user_base(*user, opt));
    TRY(opt.is_allowed(iam::Action::View, iam::ResourceKind::Actor, base));
    if (std::holds_alternative<sql::Base::Sc>(base)) return fail(err::InvalidLevel{sql::display(base)});
    InfoGuard guard = frame.txn().lock();
    return info_user(*user, base, opt, *guard);
  }
  const sql::Base base = std::holds_alternative<sql::InfoStatement::Root>(s) ? sql::Base(sql::Base::Root{})
                         : std::holds_alternative<sql::InfoStatement::Ns>(s) ? sql::Base(sql::Base::Ns{})
                                                                             : sql::Base(sql::Base::Db{});
  TRY(opt.is_allowed(iam::Action::View, iam::ResourceKind::Any, base));
  InfoGuard guard = frame.txn().lock();
  return std::visit(
      [&](const auto& level) -> Result<sql::Value> {
        if constexpr (std::is_same_v<std::decay_t<decltype(level)>, sql::InfoStatement::User>) {
          return fail(err::Unreachable{"INFO FOR USER"});
        } else {
          return info_object(info_level(level, opt, *guard));
        }
      },
      static_cast<const sql::InfoStatement::variant&>(s));
}

}  // namespace tolvane::eval
