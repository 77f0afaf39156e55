// The import of a file of statement text, such as an export (database_export.h), as one
// transaction: the whole file is applied, or nothing of it.
//
//   std::string_view body = import_body(file_text);          // without a byte-order mark
//   if (export_cut_short(body)) ...                           // refuse: the dump is not whole
//   Result<void> done = datastore_import(ds, body, session, vars);
//
// The statements run with the importing session's rights, as any query of that session would.
// The file's own BEGIN and COMMIT are read as no more than the bounds of the one transaction the
// import already is; a CANCEL cancels the whole import. The first statement that fails ends the
// import, which answers QueryNotExecutedDetail with that statement's line and its own error; the
// store is then as it was. Blank text and text of comments only import as nothing. A statement after
// an end mark line (kExportEndMark, read as a comment) refuses the whole file: an export ends there.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbs/fwd.h"
#include "engine/dbs/variables.h"
#include "engine/err/result.h"
#include "engine/iam/session.h"

namespace tolvane::dbs {

// `text` without the UTF-8 byte-order mark it may start with.
std::string_view import_body(std::string_view text);

// Whether `text` opens with the export's promise of its end mark (kExportPromise) but holds no
// end mark line followed by nothing but space and comments.
bool export_cut_short(std::string_view text);

// For an export cut short by export_cut_short: why, where the mark stands but is not the end of
// the file (a statement follows it, or its line holds space after it), as the text of the
// refusal; nothing where no mark line stands at all.
std::optional<std::string> export_mark_misplaced(std::string_view text);

// A user the file defines with a password hash no sign-in will check imports as it is, and is
// named in a warning: in the log, and in `warnings` when given.
Result<void> datastore_import(Datastore& ds, std::string_view text, const iam::Session& session, Variables vars,
                              std::vector<std::string>* warnings = nullptr);

}  // namespace tolvane::dbs
