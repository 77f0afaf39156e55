/*
 * Runs a write over its targets in two phases: each target is evaluated and ingested into one
 * iterator, and after the last has been accepted the iterator's output produces the result that
 * ONLY then shapes. A refusal by the iterator is renamed on its way out, while errors from
 * evaluation, output and shaping go back as they are. The selection check stands apart, and a
 * compute runs it before entering the frame.
 */
#include "engine/eval/statements/data_statement_frame.h"

#include <utility>

#include "engine/dbs/frame.h"
#include "engine/dbs/iterator.h"
#include "engine/dbs/options.h"
#include "engine/eval/compute.h"
#include "engine/eval/only_output.h"

namespace tolvane::eval {

Result<void> check_selection(const dbs::Options& opt) {
  if (!opt.selected_ns()) return fail(err::NsEmpty{});
  if (!opt.selected_db()) return fail(err::DbEmpty{});
  return {};
}

EngineError rename_target_error(EngineError error, dbs::IterationKind kind) {
  auto* bad = error.get_if<err::InvalidStatementTarget>();
  if (bad == nullptr) return error;
  // The text is moved out of the error here, so each path below, Select's included, has to build
  // its result from the text and not return the emptied error.
  std::string text = std::move(bad->value);
  switch (kind) {
    case dbs::IterationKind::Create: return err::CreateStatement{std::move(text)};
    case dbs::IterationKind::Update: return err::UpdateStatement{std::move(text)};
    case dbs::IterationKind::Delete: return err::DeleteStatement{std::move(text)};
    case dbs::IterationKind::Relate: return err::RelateStatement{std::move(text)};
    case dbs::IterationKind::Insert: return err::InsertStatement{std::move(text)};
    case dbs::IterationKind::Select: break;
  }
  return err::InvalidStatementTarget{std::move(text)};
}

Result<sql::Value> write_statement_frame(const dbs::IterationStatement& stm, bool only,
                                         std::span<const sql::Value> what, const dbs::Frame& frame,
                                         dbs::DocumentPipeline& pipeline) {
  dbs::Iterator it(pipeline);
  for (const sql::Value& target : what) {
    sql::Value v = TRY(compute(target, frame));
    if (auto ingested = it.ingest(frame, stm, std::move(v)); !ingested) {
      return fail(rename_target_error(std::move(ingested.error()), stm.kind()));
    }
  }
  sql::Value out = TRY(it.output(frame, stm));
  return only_output(std::move(out), only, OnlyRule::ExactlyOne);
}

}  // namespace tolvane::eval
