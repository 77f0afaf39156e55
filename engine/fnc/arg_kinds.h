// The parameter kinds of the built-ins, each a `take` that turns one argument into what the
// implementation receives or refuses it (CoerceTo with the kind's word, the value handed back):
//
//   Any        every value, NONE and NULL included
//   Array, Object, Bytes, Record ("record"), Datetime, Duration, Num ("number")
//              a value of exactly that variant; text is never read as one
//   Integer    "i64": an Int; a whole Float, saturated; a whole Decimal that fits
//   Unsigned   "u64": as Integer within 0 to 2^64 - 1 (a negative whole Float gives 0); a negative
//              Int is refused, so a count can never arrive as 2^64 - 1
//   Float      "f64": any number as the nearest float
//   Text       "string": a string; a datetime's RFC 3339 text; a uuid's hyphenated text
//   Pattern    "regex": a regex, or a string compiled as one (InvalidRegex when it does not compile)
//   Numbers, Texts, Datetimes
//              an array whose elements each take as Num, Text or Datetime; "array" for a value
//              that is no array, "array<number>" (and so on) with the refused element
//   Opt<K>     an optional trailing parameter of kind K
// Pure; any thread (Pattern uses the process-wide regex cache).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/err/result.h"
#include "engine/sql/value/value.h"

namespace tolvane::fnc::arg {

#define TOLVANE_ARG_KIND(Name, Type)                 \
  struct Name {                                      \
    using type = Type;                               \
    static Result<type> take(sql::Value value);      \
  }

TOLVANE_ARG_KIND(Any, sql::Value);
TOLVANE_ARG_KIND(Array, sql::Array);
TOLVANE_ARG_KIND(Object, sql::Object);
TOLVANE_ARG_KIND(Bytes, sql::Bytes);
TOLVANE_ARG_KIND(Record, sql::Thing);
TOLVANE_ARG_KIND(Datetime, sql::Datetime);
TOLVANE_ARG_KIND(Duration, sql::Duration);
TOLVANE_ARG_KIND(Num, sql::Number);
TOLVANE_ARG_KIND(Integer, std::int64_t);
TOLVANE_ARG_KIND(Unsigned, std::uint64_t);
TOLVANE_ARG_KIND(Float, double);
TOLVANE_ARG_KIND(Text, std::string);
TOLVANE_ARG_KIND(Pattern, sql::Regex);
TOLVANE_ARG_KIND(Numbers, std::vector<sql::Number>);
TOLVANE_ARG_KIND(Texts, std::vector<std::string>);
TOLVANE_ARG_KIND(Datetimes, std::vector<sql::Datetime>);

#undef TOLVANE_ARG_KIND

template <class K>
struct Opt {
  using inner = K;
  using type = std::optional<typename K::type>;
};

}  // namespace tolvane::fnc::arg
