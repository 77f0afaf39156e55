#include "engine/dbs/database_export.h"

#include <expected>
#include <string>
#include <string_view>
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
#include "engine/sql/text/refuse_unreadable.h"
#include "engine/syn/frame/entries.h"

namespace tolvane::dbs {
namespace {

constexpr std::string_view kExportRule = "-- ------------------------------";
constexpr std::uint32_t kExportBatch = 1000;

// A NUL character ends every quoted form the parser reads, so a text holding one (a value, an
// object key, a name) has no text that reads back as it.
constexpr std::string_view kNulText = "a text with the NUL character";

// Collects the text of one line, refusing a NUL character (kNulText).
class LineSink final : public sql::TextSink {
 public:
  explicit LineSink(std::string& out) : out_(out) {}
  sql::FmtResult write(std::string_view text) override {
    if (text.find('\0') != std::string_view::npos) return sql::fmt_beyond_limit(kNulText);
    out_ += text;
    return {};
  }

 private:
  std::string& out_;
};

// What `display` writes of `x`, every part of it reading back as itself; the first part that
// has no such text is the refusal (see RefuseUnreadable).
template <class T, class Display>
std::expected<std::string, sql::FmtError> line_text(const T& x, Display display) {
  const sql::RefuseUnreadable refuse;
  std::string out;
  LineSink sink(out);
  sql::Formatter f{sink};
  if (auto written = display(x, f); !written) return std::unexpected(written.error());
  return out;
}

// The export stops at `what` (a record or a definition) rather than write a dump that would not
// import, or would restore something else.
EngineError unexportable(const std::string& what, const sql::FmtError& refused) {
  const std::string held = refused.limit.empty() ? refused.message() : std::string(refused.limit);
  return EngineError(err::Thrown{what + " cannot be exported: it holds " + held + ", which no query text can hold"});
}

std::string definition_named(const sql::DefineParamStatement& def) { return "The parameter $" + sql::display(def.name); }
template <class Def>
std::string definition_named(const Def& def) {
  return "The definition of " + sql::display(def.name);
}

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
    auto text = line_text(sql::Statement(sql::DefineStatement(def)), sql::statement_display);
    if (!text) return fail(unexportable(definition_named(def), text.error()));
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

// The edge between the arrows: its record id where its text is the literal of that very id, else
// its table, so that RELATE takes the id from the CONTENT. An id holding an infinity, a table value,
// bytes or an object key of both quotes has no literal, only the call or the cast that makes it;
// through the CONTENT it also reads back in earlier builds, whose RELATE kept an edge id as written.
std::string relate_edge(const sql::Thing& id) {
  const std::string text = sql::display(id);
  if (auto read = syn::parse_thing(text); read.has_value() && *read == id) return text;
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
      // Every stored value is written in a form that reads back as itself, or not at all.
      const sql::ReadBackValues read_back;
      auto content = line_text(v, sql::value_display);
      if (!content) return fail(unexportable("The record `" + plain_id + "`", content.error()));
      const sql::Value* edge = export_field(v, "__");
      const sql::Value* in = export_field(v, "in");
      const sql::Value* to = export_field(v, "out");
      const bool relate = edge != nullptr && *edge == sql::Value(true) && in != nullptr && to != nullptr &&
                          std::holds_alternative<sql::Thing>(in->variant()) &&
                          std::holds_alternative<sql::Thing>(to->variant());
      if (relate) {
        TRY(out.line("RELATE " + relate_end(*in) + " -> " + relate_edge(id) + " -> " + relate_end(*to) +
                     " CONTENT " + *content + ";"));
      } else {
        TRY(out.line("UPDATE " + sql::display(id) + " CONTENT " + *content + ";"));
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
