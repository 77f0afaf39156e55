// The clean step: a record of a schemafull table keeps only the paths its field definitions cover.
// A field keeps the places its path reaches (one per element where the path meets an array); a
// flexible field keeps everything below it as well. Every other path of the record goes, a node
// before what lies below it and array elements from the last to the first, so removing one element
// never moves one still to be visited. The top-level "id", "in", "out" and "__" always stay.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dbs/context.h"
#include "engine/dbs/frame.h"
#include "engine/dbs/options.h"
#include "engine/doc/document.h"
#include "engine/eval/paths/path.h"
#include "engine/kvs/catalogue.h"
#include "engine/kvs/shared_transaction.h"
#include "engine/sql/ast/statements/define/field.h"
#include "engine/sql/ast/statements/define/table.h"
#include "engine/sql/value_ops/path.h"

namespace tolvane::doc {
namespace {

bool clean_protected(const sql::Idiom& path) {
  static constexpr std::array<std::string_view, 4> kOwnFields{"id", "in", "out", "__"};
  if (path.parts.size() != 1) return false;
  const auto* f = std::get_if<sql::Part::Field>(&path.parts.front());
  return f != nullptr && std::ranges::find(kOwnFields, std::string_view(f->name.value)) != kOwnFields.end();
}

// Whether the record's table is schemafull. A table that is not defined yet is not: it will be
// created schemaless when the record is stored, so looking it up here defines nothing.
Result<bool> clean_table_is_full(const dbs::Frame& frame, const Document& doc) {
  const std::string_view ns = TRY(frame.opt().ns());
  const std::string_view db = TRY(frame.opt().db());
  auto g = TRY(frame.txn().lock(frame.ctx().cancellation()));
  auto tb = doc.cached_table(*g, ns, db);
  if (!tb) {
    if (tb.error().is<err::TbNotFound>()) return false;
    return fail(std::move(tb).error());
  }
  return (*tb)->full;
}

}  // namespace

Result<void> Document::clean(const Frame& frame, const Stm&) {
  const dbs::Options& opt = frame.opt();
  if (!id) return {};
  if (!TRY(clean_table_is_full(frame, *this))) return {};
  const auto defs = TRY(field_defs(opt, frame.txn()));
  std::vector<sql::Idiom> kept;
  for (const sql::DefineFieldStatement& def : *defs) {
    std::vector<sql::Idiom> paths =
        def.flex ? sql::value_all_paths(sql::value_pick(current.value(), def.name.parts), true, true, def.name)
                 : sql::value_matching_paths(current.value(), def.name.parts);
    kept.insert(kept.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
  }
  const std::vector<sql::Idiom> own = sql::value_all_paths(current.value(), true, true, sql::Idiom());
  for (const sql::Idiom& path : own) {
    if (std::ranges::find(kept, path) != kept.end() || clean_protected(path)) continue;
    TRY(eval::value_del(current.value_mut(), frame, path.parts));
  }
  return {};
}

}  // namespace tolvane::doc
