// The compute frame the data statements share: the selection check, the targets evaluated and
// handed to the statement's iterator one after another, the iteration, and the ONLY shaping.
//
// CREATE, UPDATE and DELETE are nothing but this frame (create.cpp, update.cpp, delete.cpp);
// SELECT (select.cpp) follows it but turns its targets into work items itself, and INSERT and
// RELATE (insert.cpp, relate.cpp) make theirs from their rows and their two sides. Each compute is
// reachable through statement_compute (compute_delegates.h), which runs the records through the
// engine's document pipeline; the *_compute functions here take the pipeline as an argument so
// that tests can watch what reaches it.
//
// A compute owns its iterator and its derived options for one run; both are released on every
// path, and the caller's options are never changed. Writes the pipeline made before a failure
// stay in the transaction: committing or cancelling it is the caller's business.
// Threads: runs on the caller's thread; the transaction is locked by the operations that use it.
#pragma once

#include <span>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

// NsEmpty without a selected namespace, else DbEmpty without a selected database.
Result<void> check_selection(const dbs::Options& opt);

// An InvalidStatementTarget becomes the statement's own variant with the same text (CREATE,
// UPDATE, DELETE, RELATE, INSERT); any other error, or another kind, is returned unchanged.
EngineError rename_target_error(EngineError error, dbs::IterationKind kind);

// The frame of CREATE, UPDATE and DELETE after the selection check: the frame's options are the
// statement's derived options. Every target of `what` is evaluated against the frame's document
// and ingested in order (the first failure ends the run, later targets unevaluated), then the
// iterator runs; under `only` the result must hold exactly one element (SingleOnlyOutput
// otherwise).
Result<sql::Value> write_statement_frame(const dbs::IterationStatement& stm, bool only,
                                         std::span<const sql::Value> what, const dbs::Frame& frame,
                                         dbs::DocumentPipeline& pipeline);

Result<sql::Value> create_compute(const sql::CreateStatement& s, const dbs::Frame& frame,
                                  dbs::DocumentPipeline& pipeline);
Result<sql::Value> update_compute(const sql::UpdateStatement& s, const dbs::Frame& frame,
                                  dbs::DocumentPipeline& pipeline);
Result<sql::Value> delete_compute(const sql::DeleteStatement& s, const dbs::Frame& frame,
                                  dbs::DocumentPipeline& pipeline);
Result<sql::Value> insert_compute(const sql::InsertStatement& s, const dbs::Frame& frame,
                                  dbs::DocumentPipeline& pipeline);
Result<sql::Value> relate_compute(const sql::RelateStatement& s, const dbs::Frame& frame,
                                  dbs::DocumentPipeline& pipeline);
Result<sql::Value> select_compute(const sql::SelectStatement& s, const dbs::Frame& frame,
                                  dbs::DocumentPipeline& pipeline);

}  // namespace tolvane::eval
