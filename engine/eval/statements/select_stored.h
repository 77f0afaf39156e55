// A whole-table SELECT answered with the records' stored bytes: for a reader that writes its
// reply straight from them (the app's whole-table reads), so no record is decoded into values,
// handed over and released value by value.
//
// It applies only where the SELECT's answer for every record is the stored record itself, as the
// document pipeline decides it (pluck_record): the statement asks for the stored form
// (SelectStatement::stored_form, which no query text sets), `SELECT * FROM table` with no other
// clause, permissions not checked for the session, a defined table that is no view, and every
// record plain data (plain_form.h) within the computation depth, without the edge marker. Then
// the answer is a list of Bytes, one a record in key order, each the value the ordinary road
// would have given, stored. Anything else answers nullopt and takes the ordinary road, which
// also gives every error.
#pragma once

#include <optional>

#include "engine/dbs/fwd.h"
#include "engine/err/result.h"
#include "engine/sql/fwd.h"

namespace tolvane::eval {

Result<std::optional<sql::Value>> select_stored_records(const sql::SelectStatement& s, const dbs::Frame& frame);

}  // namespace tolvane::eval
