// Reading a zone-less date and time under a strftime-style format (string::is::datetime): literal
// characters match themselves, a space matches any run of white space (none included), and the
// specifiers below read their fields. The text must be used up, the fields must give both a date
// (year, month and day, or year and day of the year, or a timestamp) and a time of day (hour and
// minute at least), every field in range; else nothing.
//
//   %Y year (a sign allowed)  %C century  %y two-digit year  %m month  %b %h %B month name
//   %d day  %e day, space-padded  %j day of the year  %a %A weekday name (checked against the date)
//   %u %w weekday number  %H %k hour  %I %l hour on the 12-hour clock with %p %P  %M minute
//   %S second  %f nanoseconds  %.f %.3f %.6f %.9f fraction after a point  %3f %6f %9f digits
//   %s seconds since 1970  %z %:z offset (read, not applied)  %D %F %R %T %r %x %X %v %c %+
//   composites  %% %t %n literal
// Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "engine/sql/value/datetime.h"

namespace tolvane::fnc {

std::optional<sql::Datetime> parse_datetime_with_format(std::string_view text, std::string_view format);

}  // namespace tolvane::fnc
