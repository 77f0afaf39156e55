// A Datetime in the order-preserving key encoding: its RFC 3339 text in UTC, then 0x00.
//
//   datetime := year "-" MM "-" DD "T" hh ":" mm ":" ss [ "." fraction ] "Z" 0x00
//   year     := 4 digits for 0..9999; otherwise "+" or "-" and the absolute year, at least 4 digits
//   fraction := 3, 6 or 9 digits, the fewest that hold the nanoseconds exactly (none when zero)
// A leap second (nanoseconds of 1,000,000,000 or more) is written as second 60.
//
// Stored keys depend on exactly these bytes. Their byte order is not the order of the instants
// (".500Z" sorts before "Z", signed years before four-digit ones); nothing relies on it.
#pragma once

#include <string>

#include "engine/key/ordered/reader.h"
#include "engine/sql/value/datetime.h"

namespace tolvane::key::ordered {

// The text without the terminator.
std::string datetime_key_text(const sql::Datetime& dt);
void datetime_ordered_write(KeyBytes& out, const sql::Datetime& dt);
// A text up to 0x00, read as RFC 3339 (any offset, converted to UTC; the extended years above as
// well); a text that names no instant fails with Message and the date-time parser's reason.
DecodeResult<sql::Datetime> datetime_ordered_read(Reader& in);

}  // namespace tolvane::key::ordered
