// Writing a datetime in UTC under a strftime-style pattern (time::format). Literal characters are
// copied; each specifier writes one field, zero-padded unless a "-" (no padding), "_" (spaces) or
// "0" flag follows the "%":
//
//   %Y year (at least 4 digits, a sign outside 0 to 9999)  %C century  %y two-digit year
//   %m month  %b %h %B month name  %d day  %e day, space-padded  %j day of the year
//   %a %A weekday name  %u weekday 1 (Monday) to 7  %w weekday 0 (Sunday) to 6
//   %U %W week of the year from Sunday or Monday  %G %g %V ISO week year and week
//   %H %k hour  %I %l hour on the 12-hour clock  %p %P AM/PM, am/pm  %M minute  %S second
//   %f nanoseconds (9 digits)  %.f fraction with 3, 6 or 9 digits as needed, nothing for none
//   %.3f %.6f %.9f %3f %6f %9f fraction of a fixed width  %s seconds since 1970
//   %Z "UTC"  %z "+0000"  %:z "+00:00"  %D %x %F %v %R %T %X %r %c %+ composites  %t %n %%
//
// An unknown specifier, a "%" at the end, or a result above 1 MiB is an error naming the function.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/err/result.h"
#include "engine/sql/value/datetime.h"

namespace tolvane::fnc {

Result<std::string> format_datetime(std::string_view name, const sql::Datetime& datetime, std::string_view pattern);

}  // namespace tolvane::fnc
