// A whole-table SELECT answered with the records' stored bytes: for a reader that reads or writes
// its reply straight from them (the app's whole-table reads, the client's typed select), so no
// record is decoded into values, handed over and released value by value.
//
// It applies only where the SELECT's answer for a plain record is the stored record itself, as the
// document pipeline decides it (pluck_record): the statement asks for the stored form
// (SelectStatement::stored_form, which no query text sets), `SELECT * FROM table` with no other
// clause, permissions not checked for the session, a defined table that is no view, and a depth
// limit that leaves a record sql::stored::kStoredFormLevels of room. Then the answer is one Bytes
// value holding the records in key order, each as stored, in one batch
// (engine/sql/stored/record_batch.h): the records are not read here, so that a reader walks each
// once, and the batch is one allocation to make, hand over and release. A record is the value the
// ordinary road would have given where sql::stored::stored_record_is_answer holds for its bytes
// (the reader checks it as it reads); for any other (a future, another kind, deeper nesting, the
// edge marker, damage) the reader takes the ordinary road, which also gives every error. Anything else answers nullopt and takes the
// ordinary road here.
//
// A reader that asks for pages (SelectStatement::stored_pages, engine/sql/stored/record_pages.h)
// is handed each page of records while more are to be read (record_pages.h says where a page
// ends), as a batch of its own, and the answer holds the records of the last page: the reader reads the first while the store
// reads the rest. A page sent is the reader's, no longer held against the statement's memory
// account (rt::handed_over), so a table of any size is read in pages within the value budget. A statement that leaves for the ordinary road after a page was sent answers with
// the ordinary answer, and its reader drops the pages; one whose reader has gone fails as
// cancelled (QueryCancelled): nobody will read its answer.
#pragma once

#include <optional>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

Result<std::optional<sql::Value>> select_stored_records(const sql::SelectStatement& s, const dbs::Frame& frame);

}  // namespace tolvane::eval
