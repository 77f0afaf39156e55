// time::max and time::min: the latest and earliest datetime of a list. The argument must be an
// array of Datetime values only (a refused element is named with the kind "array<datetime>").
#include <tuple>
#include <utility>

#include "engine/fnc/args.h"
#include "engine/fnc/builtins.h"

namespace tolvane::fnc {
namespace {

bool earlier(const sql::Datetime& a, const sql::Datetime& b) {
  return std::tie(a.secs, a.nanos) < std::tie(b.secs, b.nanos);
}

template <class Better>
Result<sql::Value> pick(std::string_view name, Args& args, Better better) {
  TRY(expect_args(name, args, 1));
  std::vector<sql::Datetime> list = TRY(datetimes_arg(name, 1, std::move(args.front())));
  if (list.empty()) return sql::Value();
  sql::Datetime best = list.front();
  for (const sql::Datetime& d : list) {
    if (better(d, best)) best = d;
  }
  return sql::Value(best);
}

}  // namespace

// time::max(list): the latest datetime; NONE for an empty list.
Result<sql::Value> time_max(std::string_view name, Args args) {
  return pick(name, args, [](const sql::Datetime& d, const sql::Datetime& best) { return earlier(best, d); });
}

// time::min(list): the earliest datetime; NONE for an empty list.
Result<sql::Value> time_min(std::string_view name, Args args) {
  return pick(name, args, [](const sql::Datetime& d, const sql::Datetime& best) { return earlier(d, best); });
}

}  // namespace tolvane::fnc
