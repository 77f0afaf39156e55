// SQLite doing what save_rooms and get_rooms do, from the same JSON text: the text parsed, in one
// transaction the table emptied and each room's JSON text inserted; every room's text read back
// and joined into one JSON array. The table is room (id TEXT PRIMARY KEY, doc TEXT NOT NULL).
#pragma once

#include <string>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace rooms_bench_data {

inline bool lite_save_rooms(sqlite3* lite, const std::string& text) {
  const nlohmann::ordered_json argument = nlohmann::ordered_json::parse(text);
  if (sqlite3_exec(lite, "BEGIN; DELETE FROM room", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(lite, "INSERT INTO room VALUES (?1, ?2)", -1, &ins, nullptr) != SQLITE_OK) return false;
  bool ok = true;
  for (const nlohmann::ordered_json& room : argument.at("data")) {
    const std::string id = room.at("id").get<std::string>();
    const std::string doc = room.dump();
    sqlite3_bind_text(ins, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, doc.data(), static_cast<int>(doc.size()), SQLITE_TRANSIENT);
    ok = ok && sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  return sqlite3_exec(lite, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
}

inline bool lite_get_rooms(sqlite3* lite, std::string& out) {
  sqlite3_stmt* sel = nullptr;
  if (sqlite3_prepare_v2(lite, "SELECT doc FROM room", -1, &sel, nullptr) != SQLITE_OK) return false;
  out = "[";
  while (sqlite3_step(sel) == SQLITE_ROW) {
    if (out.size() > 1) out.push_back(',');
    out.append(reinterpret_cast<const char*>(sqlite3_column_text(sel, 0)),
               static_cast<std::size_t>(sqlite3_column_bytes(sel, 0)));
  }
  out.push_back(']');
  sqlite3_finalize(sel);
  return true;
}

}  // namespace rooms_bench_data
