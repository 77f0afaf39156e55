/*
 * Writes the dump of the session's database to a file or a channel, and runs a statement file
 * against that database. Both export routes have one shape: a job on its own task feeds a
 * one-chunk channel, the consumer drains it, drops its receiver, joins the task through `settle`,
 * and only then reads the outcome the task left. The file route does this inside the request; the
 * channel route does it on a detached task. An import reads its file whole and checks the encoding
 * and the end mark before the engine runs anything.
 */
#include "client/router_export.h"

#include "client/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dbs/database_export.h"
#include "engine/dbs/database_import.h"
#include "engine/dbs/datastore.h"
#include "engine/err/within_memory.h"
#include "engine/kvs/catalogue.h"
#include "engine/sql/ast/query.h"
#include "engine/sql/ast/statement.h"
#include "engine/sql/ast/statements/define.h"
#include "engine/rt/task.h"
#include "engine/sql/value/value.h"
#include "engine/util/encoding.h"
#include "engine/util/log.h"

namespace tolvane::client {
namespace {

constexpr std::string_view kExportLogTarget = "tolvane::client::export";

RouteReply export_refused(DbClientError error) { return std::unexpected(std::move(error)); }
RouteReply export_answered() { return DbResponse(sql::Value()); }

// Call it straight after the failed call, before anything else can change errno. A stdio failure
// may leave errno at 0, and then EIO stands in, so the error never reads as success.
err::IoError last_io_error() { return err::IoError::from_errno(errno != 0 ? errno : EIO); }

// Waits for the export's producer; one that never started or ended abnormally leaves no outcome
// of its own, and its export is a failure, never a success.
void settle(rt::Task& producer, Result<void>& outcome) {
  // The join comes before any read of `outcome`: the task writes it without a lock, and only its
  // end makes the value ready for this thread.
  if (auto ended = producer.join(); !ended) outcome = ::tolvane::fail(err::Internal{ended.error().text});
}

RouteReply export_to_file(RouterState& state, const FilePath& path) {
  namespace fs = std::filesystem;
  auto target = export_target(fs::path(path.native));
  if (!target) return export_refused(cerr::FileOpen{path, std::move(target).error()});
  auto opened = open_export(*target);
  if (!opened) return export_refused(cerr::FileOpen{path, std::move(opened).error()});
  std::FILE* out = opened->file;
  // Does nothing when the dump goes straight into the target, since there is no temporary file
  // then.
  const auto discard_temp = [&] {
    if (opened->temp) std::remove(opened->temp->c_str());
  };
  // Room for one chunk makes the job wait for the disk, so a big dump does not pile up in memory.
  auto channel = rt::Channel<dbs::ExportChunk>::bounded(1);
  auto job = dbs::datastore_export(*state.datastore, state.session, std::move(channel.sender));
  if (!job) {
    std::fclose(out);
    discard_temp();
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
  // The receiver must be gone by now: after a failed write the job may be waiting on the full
  // channel, and this join would never return.
  settle(producer, *outcome);
  // Buffered bytes may reach the disk only here, so a full disk can show up after every fwrite
  // succeeded. The first error is the one kept, and the file is closed in either case.
  if (!write_error && std::fflush(out) != 0) write_error = last_io_error();
  if (std::fclose(out) != 0 && !write_error) write_error = last_io_error();
  if (!write_error && outcome->has_value()) {
    if (!opened->temp) return export_answered();
    std::error_code renamed;
    fs::rename(*opened->temp, target->path, renamed);
    if (!renamed) return export_answered();
    write_error = err::IoError::from_errno(renamed.value());
  }
  discard_temp();
  // The write error goes first: when writing stopped early, the job's own failure may be just the
  // echo of the dropped receiver.
  if (write_error) return export_refused(cerr::FileRead{path, *write_error});
  // With no write error, the only way here is a job that failed, so `outcome` does hold an error.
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
  // Once the caller is gone nobody can take an error, and the job's failure may come only from the
  // receiver dropped above.
  if (caller_gone || outcome->has_value()) return;
  // A cut-short export ends the caller's stream with its error, never as if complete.
  (void)caller.send(std::unexpected(DbClientError(outcome->error())));
}

void export_to_channel(RouterState& state, rt::Sender<DbResult<dbs::ExportChunk>> caller) {
  // The task gets its own datastore handle and a copy of the session, because the router may
  // change its state with the next request while the export still runs.
  rt::spawn_detached([ds = state.datastore, session = state.session, caller = std::move(caller)]() mutable {
    // Memory that runs out while the chunks are handed on ends the caller's stream with the error.
    try {
      relay_export(*ds, session, caller);
    } catch (const std::bad_alloc&) {
      (void)caller.send(std::unexpected(DbClientError(err::out_of_memory())));
    }
  });
}

// The whole file at `path`; a directory or other file that cannot be read as one is FileOpen.
std::expected<std::string, DbClientError> read_import_file(const FilePath& path) {
  const int fd = ::open(path.native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(DbClientError(cerr::FileOpen{path, last_io_error()}));
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  // Opening a directory for reading succeeds, so it is caught here; left to `read`, it would come
  // out as FileRead instead of FileOpen.
  if (!stated || S_ISDIR(st.st_mode)) {
    const err::IoError failed = stated ? err::IoError::from_errno(EISDIR) : last_io_error();
    ::close(fd);
    return std::unexpected(DbClientError(cerr::FileOpen{path, failed}));
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Taken before the close, which may overwrite errno.
      const err::IoError failed = last_io_error();
      ::close(fd);
      return std::unexpected(DbClientError(cerr::FileRead{path, failed}));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

RouteReply export_method(RouterState& state, RequestParams& params) {
  if (params.file && !params.bytes_sender) return export_to_file(state, *params.file);
  if (params.bytes_sender && !params.file) {
    export_to_channel(state, std::move(*params.bytes_sender));
    // Moving out of an optional leaves it engaged, so the reset is what marks the sender as gone.
    params.bytes_sender.reset();
    return export_answered();
  }
  return export_refused(EngineError(err::Internal{"malformed export request"}));
}

RouteReply import_method(RouterState& state, RequestParams& params) {
  if (!params.file) return export_refused(EngineError(err::Internal{"malformed import request"}));
  const FilePath& path = *params.file;
  auto text = read_import_file(path);
  if (!text) return std::unexpected(std::move(text).error());
  if (!util::is_utf8(*text)) {
    return export_refused(
        cerr::FileRead{path, err::IoError::custom(err::IoErrorKind::InvalidData, "stream did not contain valid UTF-8")});
  }
  const std::string_view body = dbs::import_body(*text);
  if (dbs::export_cut_short(body)) {
    if (auto misplaced = dbs::export_mark_misplaced(body)) {
      return export_refused(EngineError(err::QueryNotExecutedDetail{std::move(*misplaced)}));
    }
    return export_refused(cerr::FileRead{
        path, err::IoError::custom(err::IoErrorKind::UnexpectedEof, "the export ends before its end mark: it was cut short")});
  }
  std::vector<std::string> warnings;
  // The connection's variables go along, so a file may use a `$door` set by an earlier request.
  auto done = dbs::datastore_import(*state.datastore, body, state.session,
                                    dbs::Variables(state.vars.begin(), state.vars.end()), &warnings);
  if (!done) return export_refused(std::move(done).error());
  if (warnings.empty()) return export_answered();
  // What imported but deserves a word (a user no sign-in will check) is answered as its texts.
  sql::Array told;
  for (std::string& warning : warnings) told.values.emplace_back(sql::Strand{std::move(warning)});
  return DbResponse(sql::Value(std::move(told)));
}

}  // namespace tolvane::client
