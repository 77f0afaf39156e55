#include "engine/dbs/database_export.h"

#include <utility>

#include "engine/dbs/datastore.h"
#include "engine/iam/policy.h"
#include "engine/key/decode.h"
#include "engine/key/thing.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/sql/stored/value_codec.h"
#include "engine/sql/text/display.h"

namespace tolvane::dbs {
namespace {

constexpr std::string_view kExportRule = "-- ------------------------------";
constexpr std::uint32_t kExportBatch = 1000;

class ExportLines {
 public:
  explicit ExportLines(ExportSender sender) : sender_(std::move(sender)) {}

  Result<void> line(std::string_view text) {
    ExportChunk chunk(text.begin(), text.end());
    chunk.push_back('\n');
    if (!sender_.send(std::move(chunk)).has_value()) return fail(err::Channel{"sending into a closed channel"});
    return {};
  }
  Result<void> head(std::string_view title) {
    TRY(line(kExportRule));
    TRY(line(title));
    TRY(line(kExportRule));
    return line("");
  }
  template <class Def>
  Result<void> definition(const Def& def) {
    // Numbers without a literal of their own (1e999 is kept as the infinity) are written as the
    // literal that parses to them; a parameter's value is written as any stored value.
    const sql::ReadBackLiterals read_back;
    auto text = sql::to_text(sql::Statement(sql::DefineStatement(def)));
    if (!text) return fail(err::Internal{"a definition could not be written for the export"});
    return line(*text + ";");
  }
  // One line per definition, then an empty line; nothing for an empty list.
  template <class List>
  Result<void> definitions(const List& list) {
    if (list->empty()) return {};
    for (const auto& def : *list) TRY(definition(def));
    return line("");
  }

 private:
  ExportSender sender_;
};

// A name as it may stand in a comment line: a line feed or carriage return would end the comment
// and leave the rest of the name to be run.
std::string comment_name(const sql::Ident& name) {
  std::string out;
  for (const char c : sql::display(name)) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

const sql::Value* export_field(const sql::Value& v, const char* name) {
  const auto* object = std::get_if<sql::Object>(&v.variant());
  if (object == nullptr) return nullptr;
  auto it = object->entries.find(name);
  return it == object->entries.end() ? nullptr : &it->second;
}

// An end of an edge: a record id written as the call that makes it (an object id with a key of
// both quotes) is read there only in parentheses.
std::string relate_end(const sql::Value& end) {
  std::string text = sql::display(end);
  if (text.starts_with("type::thing(")) return "(" + text + ")";
  return text;
}

// The edge between the arrows: its record id when that is written as the literal it reads back
// from, else its table, so that RELATE takes the id from the CONTENT, which it computes (an id
// holding an infinity, a table value or an object key of both quotes has no such literal).
std::string relate_edge(const sql::Thing& id, const std::string& plain) {
  if (sql::display(id) == plain && !plain.starts_with("type::thing(")) return plain;
  return sql::display(sql::Ident{id.tb});
}

Result<void> export_records(kvs::Transaction& tx, ExportLines& out, std::string_view ns, std::string_view db,
                            std::string_view tb) {
  std::optional<kvs::RangeCursor> range =
      kvs::RangeCursor{TRY(key::key_thing_prefix(ns, db, tb)), TRY(key::key_thing_suffix(ns, db, tb))};
  while (range) {
    kvs::ScanBatch batch = TRY(tx.scan(*range, kExportBatch));
    if (batch.pairs.empty()) break;
    range = std::move(batch.next);
    for (const kvs::KeyVal& kv : batch.pairs) {
      const key::KeyThing k = TRY(key::thing_key_read(kv.first));
      const sql::Thing id{std::string(k.tb), k.id};
      const sql::Value v = TRY(sql::stored::value_from_stored_slice(kv.second));
      const std::string plain_id = sql::display(id);
      // Every stored value is written in a form that reads back as itself.
      const sql::ReadBackValues read_back;
      const sql::Value* edge = export_field(v, "__");
      const sql::Value* in = export_field(v, "in");
      const sql::Value* to = export_field(v, "out");
      const bool relate = edge != nullptr && *edge == sql::Value(true) && in != nullptr && to != nullptr &&
                          std::holds_alternative<sql::Thing>(in->variant()) &&
                          std::holds_alternative<sql::Thing>(to->variant());
      if (relate) {
        TRY(out.line("RELATE " + relate_end(*in) + " -> " + relate_edge(id, plain_id) + " -> " + relate_end(*to) +
                     " CONTENT " + sql::display(v) + ";"));
      } else {
        TRY(out.line("UPDATE " + sql::display(id) + " CONTENT " + sql::display(v) + ";"));
      }
    }
  }
  return {};
}

}  // namespace

Result<ExportJob> datastore_export(Datastore& ds, const iam::Session& session, ExportSender sender) {
  if (session.expired()) return fail(err::ExpiredSession{});
  auto [ns, db] = TRY(iam::export_target(session));
  // The dump carries every password hash and token key of the database, enough to sign in as any
  // of its users, so only an owner of the database (or of a level above it) may take it. An
  // anonymous session passes only where the store runs without authentication.
  const iam::Resource whole_database{std::string(), iam::ResourceKind::Any, iam::Level(iam::Level::Database{ns, db})};
  TRY(iam::check_allowed(session.auth ? *session.auth : iam::Auth(), ds.auth_enabled(), iam::Action::Edit,
                         whole_database));
  kvs::Transaction tx = TRY(ds.transaction(false, kvs::LockMode::Optimistic));
  return ExportJob(std::move(ns), std::move(db), std::move(tx), std::move(sender));
}

Result<void> ExportJob::run() && {
  Result<void> done = transaction_export(tx_, ns_, db_, std::move(sender_));
  (void)tx_.cancel();
  return done;
}

Result<void> transaction_export(kvs::Transaction& tx, std::string_view ns, std::string_view db, ExportSender sender) {
  namespace cat = kvs::catalogue;
  namespace def = kvs::def;
  ExportLines out(std::move(sender));
  TRY(out.line(kExportPromise));
  for (std::string_view head : kExportHead) TRY(out.line(head));
  TRY(out.line(""));

  const auto section = [&](std::string_view title, const auto& list) -> Result<void> {
    if (list->empty()) return {};
    TRY(out.head(title));
    return out.definitions(list);
  };
  TRY(section("-- USERS", TRY(cat::list<def::DatabaseUser>(tx, ns, db))));
  TRY(section("-- TOKENS", TRY(cat::list<def::DatabaseToken>(tx, ns, db))));
  TRY(section("-- PARAMS", TRY(cat::list<def::Param>(tx, ns, db))));
  TRY(section("-- FUNCTIONS", TRY(cat::list<def::Function>(tx, ns, db))));
  TRY(section("-- ANALYZERS", TRY(cat::list<def::Analyzer>(tx, ns, db))));

  const auto scopes = TRY(cat::list<def::Scope>(tx, ns, db));
  if (!scopes->empty()) {
    TRY(out.head("-- SCOPES"));
    for (const auto& scope : *scopes) {
      TRY(out.definition(scope));
      TRY(out.definitions(TRY(cat::list<def::ScopeToken>(tx, ns, db, scope.name.value))));
    }
    TRY(out.line(""));
  }

  const auto tables = TRY(cat::list<def::Table>(tx, ns, db));
  if (tables->empty()) return out.line(kExportEndMark);
  for (const auto& table : *tables) {
    const std::string& tb = table.name.value;
    TRY(out.head("-- TABLE: " + comment_name(table.name)));
    TRY(out.definition(table));
    TRY(out.line(""));
    TRY(out.definitions(TRY(cat::list<def::Field>(tx, ns, db, tb))));
    TRY(out.definitions(TRY(cat::list<def::Index>(tx, ns, db, tb))));
    TRY(out.definitions(TRY(cat::list<def::Event>(tx, ns, db, tb))));
  }
  TRY(out.head("-- TRANSACTION"));
  TRY(out.line("BEGIN TRANSACTION;"));
  TRY(out.line(""));
  for (const auto& table : *tables) {
    TRY(out.head("-- TABLE DATA: " + comment_name(table.name)));
    TRY(export_records(tx, out, ns, db, table.name.value));
    TRY(out.line(""));
  }
  TRY(out.head("-- TRANSACTION"));
  TRY(out.line("COMMIT TRANSACTION;"));
  TRY(out.line(""));
  return out.line(kExportEndMark);
}

}  // namespace tolvane::dbs
