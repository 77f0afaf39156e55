// The built-ins the dispatch computes itself that are not type tests: the table of a record id,
// the lengths of objects and bytes, appending to an array, the current time and new uuids.
// None of them can fail once its arguments are decoded.
#include <chrono>
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/sql/value/uuid_gen.h"

namespace tolvane::fnc {

// meta::table(record), meta::tb(record): the record id's table name as a text.
Result<sql::Value> meta_table(std::string_view name, Args args) {
  auto [thing] = TRY(decode_args<arg::Record>(name, std::move(args)));
  return sql::Value(sql::Strand{std::move(thing.tb)});
}

// object::len(object): the number of entries.
Result<sql::Value> object_len(std::string_view name, Args args) {
  auto [object] = TRY(decode_args<arg::Object>(name, std::move(args)));
  return sql::Value(sql::Number(static_cast<std::int64_t>(object.entries.size())));
}

// bytes::len(bytes): the number of bytes.
Result<sql::Value> bytes_len(std::string_view name, Args args) {
  auto [bytes] = TRY(decode_args<arg::Bytes>(name, std::move(args)));
  return sql::Value(sql::Number(static_cast<std::int64_t>(bytes.bytes.size())));
}

// array::append(array, value): the value as one more element at the end (an array stays one).
Result<sql::Value> array_append(std::string_view name, Args args) {
  auto [array, value] = TRY(decode_args<arg::Array, arg::Any>(name, std::move(args)));
  array.values.push_back(std::move(value));
  return sql::Value(std::move(array));
}

// time::now(): the system clock in UTC at its full resolution.
Result<sql::Value> time_now(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  std::int64_t secs = nanos / 1'000'000'000;
  std::int64_t rest = nanos % 1'000'000'000;
  if (rest < 0) {
    secs -= 1;
    rest += 1'000'000'000;
  }
  return sql::Value(sql::Datetime{secs, static_cast<std::uint32_t>(rest)});
}

// rand::uuid() and rand::uuid::v7(): a new version 7 uuid; rand::uuid::v4(): a random one.
Result<sql::Value> rand_uuid_v7(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  return sql::Value(sql::uuid_v7());
}
Result<sql::Value> rand_uuid_v4(std::string_view name, Args args) {
  TRY(decode_args<>(name, std::move(args)));
  return sql::Value(sql::uuid_v4());
}

}  // namespace tolvane::fnc
