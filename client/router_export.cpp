#include "client/router_export.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <utility>

#include "engine/dbs/database_export.h"
#include "engine/dbs/datastore.h"
#include "engine/err/within_memory.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/rt/task.h"
#include "engine/sql/value/uuid_gen.h"
#include "engine/util/encoding.h"
#include "engine/util/log.h"

namespace tolvane::client {
namespace {

constexpr std::string_view kExportLogTarget = "tolvane::client::export";

RouteReply export_refused(DbClientError error) { return std::unexpected(std::move(error)); }
RouteReply export_answered() { return DbResponse(sql::Value()); }

err::IoError last_io_error() { return err::IoError::from_errno(errno != 0 ? errno : EIO); }

// Waits for the export's producer; one that never started or ended abnormally leaves no outcome
// of its own, and its export is a failure, never a success.
void settle(rt::Task& producer, Result<void>& outcome) {
  if (auto ended = producer.join(); !ended) outcome = ::tolvane::fail(err::Internal{ended.error().text});
}

RouteReply export_to_file(RouterState& state, const FilePath& path) {
  namespace fs = std::filesystem;
  const fs::path target(path.native);
  fs::path temp = target;
  temp += ".tmp-" + sql::uuid_text(sql::uuid_v4());
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return export_refused(cerr::FileOpen{path, last_io_error()});
  auto channel = rt::Channel<dbs::ExportChunk>::bounded(1);
  auto job = dbs::datastore_export(*state.datastore, state.session, std::move(channel.sender));
  if (!job) {
    std::fclose(out);
    std::remove(temp.c_str());
    return export_refused(std::move(job).error());
  }
  auto outcome = std::make_shared<Result<void>>();
  rt::Task producer = rt::spawn([job = std::move(*job), outcome]() mutable {
    *outcome = err::within_memory([&] { return std::move(job).run(); });
  });
  std::optional<err::IoError> write_error;
  for (;;) {
    auto chunk = channel.receiver.recv();
    if (!chunk) break;  // the job has ended
    if (std::fwrite(chunk->data(), 1, chunk->size(), out) != chunk->size()) {
      write_error = last_io_error();
      break;
    }
  }
  // A failed write drops the receiver, which stops the job at its next line.
  channel.receiver = rt::Receiver<dbs::ExportChunk>();
  settle(producer, *outcome);
  if (!write_error && std::fflush(out) != 0) write_error = last_io_error();
  if (std::fclose(out) != 0 && !write_error) write_error = last_io_error();
  if (!write_error && outcome->has_value()) {
    std::error_code renamed;
    fs::rename(temp, target, renamed);
    if (!renamed) return export_answered();
    write_error = err::IoError::from_errno(renamed.value());
  }
  std::remove(temp.c_str());
  if (write_error) return export_refused(cerr::FileRead{path, *write_error});
  const EngineError& failed = outcome->error();
  if (failed.is<err::Channel>()) {
    log::trace(kExportLogTarget, "{}", failed.to_string());
    return export_answered();
  }
  return export_refused(failed);
}

// Runs the export of the session's database on a task of its own and hands its chunks on to the
// caller, then the failure that cut it short, if any.
void relay_export(dbs::Datastore& ds, const iam::Session& session, rt::Sender<DbResult<dbs::ExportChunk>>& caller) {
  auto channel = rt::Channel<dbs::ExportChunk>::bounded(1);
  auto job = dbs::datastore_export(ds, session, std::move(channel.sender));
  if (!job) {
    (void)caller.send(std::unexpected(DbClientError(std::move(job).error())));
    return;
  }
  auto outcome = std::make_shared<Result<void>>();
  rt::Task producer = rt::spawn([job = std::move(*job), outcome]() mutable {
    *outcome = err::within_memory([&] { return std::move(job).run(); });
  });
  bool caller_gone = false;
  for (auto chunk = channel.receiver.recv(); chunk.has_value(); chunk = channel.receiver.recv()) {
    if (!caller.send(DbResult<dbs::ExportChunk>(std::move(*chunk))).has_value()) {
      caller_gone = true;
      break;
    }
  }
  channel.receiver = rt::Receiver<dbs::ExportChunk>();
  settle(producer, *outcome);
  if (caller_gone || outcome->has_value()) return;
  // A cut-short export ends the caller's stream with its error, never as if complete.
  (void)caller.send(std::unexpected(DbClientError(outcome->error())));
}

void export_to_channel(RouterState& state, rt::Sender<DbResult<dbs::ExportChunk>> caller) {
  rt::spawn_detached([ds = state.datastore, session = state.session, caller = std::move(caller)]() mutable {
    // Memory that runs out while the chunks are handed on ends the caller's stream with the error.
    try {
      relay_export(*ds, session, caller);
    } catch (const std::bad_alloc&) {
      (void)caller.send(std::unexpected(DbClientError(err::out_of_memory())));
    }
  });
}

// An import writes its records with the index step off, so the indexes of the database it filled
// are defined once more afterwards, which builds each over the records now stored.
Result<void> rebuild_imported_indexes(RouterState& state) {
  if (!state.session.ns || !state.session.db) return {};
  const std::string& ns = *state.session.ns;
  const std::string& db = *state.session.db;
  std::vector<sql::Statement> list;
  {
    kvs::Transaction tx = TRY(state.datastore->transaction(false));
    const auto tables = TRY(kvs::catalogue::list<kvs::def::Table>(tx, ns, db));
    for (const auto& table : *tables) {
      const auto indexes = TRY(kvs::catalogue::list<kvs::def::Index>(tx, ns, db, table.name.value));
      for (const auto& index : *indexes) list.emplace_back(sql::DefineStatement(index));
    }
    (void)tx.cancel();
  }
  if (list.empty()) return {};
  auto responses = TRY(state.datastore->process(sql::Query{sql::Statements(std::move(list))}, state.session,
                                                dbs::Variables(state.vars.begin(), state.vars.end())));
  for (auto& response : responses) {
    if (!response.result) return fail(std::move(response.result).error());
  }
  return {};
}

}  // namespace

RouteReply export_method(RouterState& state, RequestParams& params) {
  if (params.file && !params.bytes_sender) return export_to_file(state, *params.file);
  if (params.bytes_sender && !params.file) {
    export_to_channel(state, std::move(*params.bytes_sender));
    params.bytes_sender.reset();
    return export_answered();
  }
  return export_refused(EngineError(err::Internal{"malformed export request"}));
}

RouteReply import_method(RouterState& state, RequestParams& params) {
  if (!params.file) return export_refused(EngineError(err::Internal{"malformed import request"}));
  const FilePath& path = *params.file;
  std::ifstream in(path.native, std::ios::binary);
  if (!in) return export_refused(cerr::FileOpen{path, last_io_error()});
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return export_refused(cerr::FileRead{path, last_io_error()});
  if (!util::is_utf8(text)) {
    return export_refused(
        cerr::FileRead{path, err::IoError::custom(err::IoErrorKind::InvalidData, "stream did not contain valid UTF-8")});
  }
  auto responses = state.datastore->execute(text, state.session, dbs::Variables(state.vars.begin(), state.vars.end()));
  if (!responses) return export_refused(std::move(responses).error());
  for (auto& response : *responses) {
    if (!response.result) return export_refused(std::move(response.result).error());
  }
  if (auto rebuilt = rebuild_imported_indexes(state); !rebuilt) return export_refused(std::move(rebuilt).error());
  return export_answered();
}

}  // namespace tolvane::client
