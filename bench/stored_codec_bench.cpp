// The stored codec alone, per CPU second of the timing thread: one stored record decoded into a
// Value (what every scan and point read does for each record) and the same record encoded. Two
// shapes: a person of three text fields, and a room holding ten cameras of about twenty-five
// values each (the app's largest stored kind). Items are records, and cameras for the room.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/sql/stored/value_codec.h"
#include "engine/sql/value/value.h"

namespace {

using namespace tolvane;

sql::Value text(std::string s) { return sql::Value(sql::Strand{std::move(s)}); }
// The parameter types of `integer` and `real` choose the Number constructor, so a bare literal
// such as 640 cannot turn into a double by accident, and the records carry both kinds of number.
sql::Value integer(std::int64_t n) { return sql::Value(sql::Number(n)); }
sql::Value real(double d) { return sql::Value(sql::Number(d)); }
sql::Value record_id(std::string tb, std::string id) { return sql::Value(sql::Thing{std::move(tb), sql::Id(std::move(id))}); }

// Takes the list by value so that keys and values can be moved on into the object. A braced list
// at a call site is still copied once into the vector, because initializer_list elements are
// const; that cost falls in building the record, before any timing loop starts.
sql::Value object(std::vector<std::pair<std::string, sql::Value>> entries) {
  sql::Object o;
  for (auto& [k, v] : entries) o.entries.emplace(std::move(k), std::move(v));
  return sql::Value(std::move(o));
}

sql::Value array(std::vector<sql::Value> values) { return sql::Value(sql::Array{std::move(values)}); }

sql::Value person() {
  return object({{"id", record_id("person", "q3k1v8x0m2j7w5n4z9p6")},
                 {"name", text("Person number 12345")},
                 {"email", text("person12345@example.org")},
                 {"city", text("City 622")}});
}

sql::Value camera(const std::string& room, std::int64_t i) {
  const std::string n = std::to_string(i);
  sql::Value classes = array({object({{"class_type", text("fire")}, {"threshold", real(0.5)}}),
                              object({{"class_type", text("smoke")}, {"threshold", real(0.625)}})});
  return object({{"id", record_id("camera", room + "_cam_" + n)},
                 {"name", text("cam_" + n)},
                 {"protocol", text("rtsp")},
                 {"login_password", array({text("operator"), text("secret_" + n)})},
                 {"ip_address", text("10.0." + n + ".2")},
                 {"port", integer(554)},
                 {"url", text("/stream/main")},
                 {"is_ptz", sql::Value(i % 3 == 0)},
                 {"channel", integer(i + 1)},
                 {"organization_id", text("org_one")},
                 {"branch_id", text("branch_one")},
                 {"room_id", text(room)},
                 {"device_id", text("dev_" + std::to_string(i % 4))},
                 {"created_at", text("2024-01-01T00:00:00Z")},
                 {"rec_settings", object({{"input_width", integer(640)},
                                          {"input_height", integer(480)},
                                          {"nms_threshold", real(0.5)},
                                          {"score_threshold", real(0.25)},
                                          {"confidence_threshold", real(0.75)},
                                          {"classes", std::move(classes)}})}});
}

// Sets both how many cameras `room` builds and how many items a pass over it counts, so the
// reported rate stays per camera if this changes.
constexpr std::int64_t kCameras = 10;

sql::Value room() {
  std::vector<sql::Value> cameras;
  for (std::int64_t i = 0; i < kCameras; ++i) cameras.push_back(camera("room_7", i));
  return object({{"id", record_id("room", "room_7")},
                 {"name", text("room_north_7")},
                 {"room_type", text("hall")},
                 {"organization_id", text("org_one")},
                 {"branch_id", text("branch_one")},
                 {"cameras", array(std::move(cameras))},
                 {"created_at", text("2024-01-01T00:00:00Z")}});
}

// Ends the process on failure, since `decode` would have no bytes to read.
std::vector<std::uint8_t> encoded(const sql::Value& v) {
  sql::stored::StoredBytes out;
  if (!sql::stored::value_revisioned_write(v, out)) {
    std::fprintf(stderr, "stored_codec_bench: the record does not encode\n");
    std::exit(1);
  }
  return out;
}

// Encodes once, ahead of the loop, so only decoding is timed.
void decode(benchmark::State& state, const sql::Value& v, std::int64_t items) {
  const std::vector<std::uint8_t> bytes = encoded(v);
  for (auto _ : state) {
    // The result lives for one pass, so destroying the decoded Value is part of the measured time.
    auto back = sql::stored::value_from_stored_slice(bytes);
    if (!back) state.SkipWithError("decode failed");
    // Keeps the compiler from discarding work whose result is otherwise unused.
    benchmark::DoNotOptimize(back);
  }
  // For a room, 1,000 iterations count as 10,000 items.
  state.SetItemsProcessed(state.iterations() * items);
  // A plain counter: the size of one encoded record, not a rate.
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void encode(benchmark::State& state, const sql::Value& v, std::int64_t items) {
  for (auto _ : state) {
    // Declared inside the loop so that no pass inherits the buffer capacity of the one before;
    // output allocation is therefore timed too.
    sql::stored::StoredBytes out;
    if (!sql::stored::value_revisioned_write(v, out)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * items);
}

// The temporary record outlives the whole `decode` call, so holding it by reference is enough.
void Decode_Person(benchmark::State& state) { decode(state, person(), 1); }
void Decode_Room(benchmark::State& state) { decode(state, room(), kCameras); }
void Encode_Person(benchmark::State& state) { encode(state, person(), 1); }
void Encode_Room(benchmark::State& state) { encode(state, room(), kCameras); }

BENCHMARK(Decode_Person);
BENCHMARK(Decode_Room);
BENCHMARK(Encode_Person);
BENCHMARK(Encode_Room);

}  // namespace
