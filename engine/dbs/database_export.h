// The export of one database as statement text: its definitions (users, tokens, parameters,
// functions, analyzers, scopes with their tokens, tables with their fields, indexes and events)
// and then its records inside one BEGIN/COMMIT, each line sent as one chunk ending in "\n".
//
//   auto [tx, rx] = rt::Channel<ExportChunk>::bounded(1);
//   ExportJob job = TRY(datastore_export(ds, session, std::move(tx)));   // sends nothing yet
//   Result<void> done = std::move(job).run();                           // every line, in order
//
// The text starts with OPTION IMPORT, so that running it recreates the database without events,
// views or field clauses firing (the indexes follow the records as they are restored); records
// are UPDATE ... CONTENT lines, edges RELATE ... CONTENT. Every value is written in a form that
// reads back as itself, of any size (a byte string as the decoder call that computes to it, a
// record name the angle brackets cannot hold between backticks).
// The first line, kExportPromise, says that the export ends with the end mark, kExportEndMark:
// an import refuses a file that opens with that line and lacks the mark, as one cut short
// (database_import.h). Dumps of earlier builds open with the options and import as before.
// All of it is read through one read-only transaction, so it shows one snapshot of the store.
// The channel closes when the job ends whatever its outcome; only the job's result tells a whole
// export from a cut-off one. A receiver that goes away stops the export with Channel "sending
// into a closed channel".
// Threads: the job runs once, on the thread that calls run; the receiver may be anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/iam/session.h"
#include "engine/kvs/transaction.h"
#include "engine/rt/channel.h"

namespace tolvane::dbs {

using ExportChunk = std::vector<std::uint8_t>;

// The line every export opens with, the lines that follow it, and the line it ends with.
inline constexpr std::string_view kExportPromise =
    "-- This export ends with the line \"-- END OF EXPORT\": without it, it was cut short.";
inline constexpr std::string_view kExportHead[] = {"-- ------------------------------", "-- OPTION",
                                                   "-- ------------------------------", "", "OPTION IMPORT;"};
inline constexpr std::string_view kExportEndMark = "-- END OF EXPORT";
using ExportSender = rt::Sender<ExportChunk>;

class ExportJob {
 public:
  ExportJob(std::string ns, std::string db, kvs::Transaction tx, ExportSender sender)
      : ns_(std::move(ns)), db_(std::move(db)), tx_(std::move(tx)), sender_(std::move(sender)) {}
  // Writes the export, then cancels the transaction; the outcome of the writing.
  Result<void> run() &&;

 private:
  std::string ns_;
  std::string db_;
  kvs::Transaction tx_;
  ExportSender sender_;
};

// The job for the session's database: ExpiredSession, NsEmpty, DbEmpty, IamError when the session
// is not an owner of that database or above (an anonymous session is one only while the store runs
// without authentication), or the failure to begin its read-only transaction otherwise (the sender
// is released then, nothing sent).
Result<ExportJob> datastore_export(Datastore& ds, const iam::Session& session, ExportSender sender);

// Writes the export of ns/db through `tx`, which it only reads; the sender goes when it ends.
Result<void> transaction_export(kvs::Transaction& tx, std::string_view ns, std::string_view db, ExportSender sender);

}  // namespace tolvane::dbs
