#include "engine/iam/token.h"

#include <utility>

#include "engine/sql/json/json.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/entries.h"
#include "engine/util/log.h"

namespace tolvane::iam {
namespace {

constexpr std::string_view kLogTarget = "tolvane::iam::token";

class JsonObjectWriter {
 public:
  void member(std::string_view name, std::string_view raw_json) {
    out_ += first_ ? "" : ",";
    first_ = false;
    out_ += sql::Json(std::string(name)).dump();
    out_ += ':';
    out_ += raw_json;
  }
  void text(std::string_view name, const std::optional<std::string>& value) {
    if (value) member(name, sql::Json(*value).dump());
  }
  void integer(std::string_view name, const std::optional<std::int64_t>& value) {
    if (value) member(name, std::to_string(*value));
  }
  std::string finish() && { return "{" + std::move(out_) + "}"; }

 private:
  std::string out_;
  bool first_ = true;
};

void put_text(sql::Object& object, const char* name, std::optional<std::string>& value) {
  if (value) object.entries.insert_or_assign(name, sql::Value(sql::Strand{std::move(*value)}));
}

void put_integer(sql::Object& object, const char* name, const std::optional<std::int64_t>& value) {
  if (value) object.entries.insert_or_assign(name, sql::Value(sql::Number(*value)));
}

}  // namespace

std::string claims_serialize(const Claims& claims) {
  JsonObjectWriter w;
  w.integer("iat", claims.iat);
  w.integer("nbf", claims.nbf);
  w.integer("exp", claims.exp);
  w.text("iss", claims.iss);
  w.text("jti", claims.jti);
  w.text("NS", claims.ns);
  w.text("DB", claims.db);
  w.text("SC", claims.sc);
  w.text("TK", claims.tk);
  w.text("ID", claims.id);
  if (claims.rl) w.member("RL", sql::Json(*claims.rl).dump());
  if (claims.custom) {
    for (const auto& [name, json] : *claims.custom) w.member(name, json);
  }
  return std::move(w).finish();
}

sql::Value claims_to_value(Claims claims) {
  sql::Object object;
  put_integer(object, "iat", claims.iat);
  put_integer(object, "nbf", claims.nbf);
  put_integer(object, "exp", claims.exp);
  put_text(object, "iss", claims.iss);
  put_text(object, "jti", claims.jti);
  put_text(object, "NS", claims.ns);
  put_text(object, "DB", claims.db);
  put_text(object, "SC", claims.sc);
  put_text(object, "TK", claims.tk);
  put_text(object, "ID", claims.id);
  if (claims.rl) {
    sql::Array roles;
    for (auto& role : *claims.rl) roles.values.push_back(sql::Value(sql::Strand{std::move(role)}));
    object.entries.insert_or_assign("RL", sql::Value(std::move(roles)));
  }
  if (claims.custom) {
    for (auto& [name, json] : *claims.custom) {
      auto parsed = syn::parse_json(json);
      if (!parsed) {
        log::debug(kLogTarget, "Failed to parse token claim '{}': {}", name, parsed.error().to_string());
        continue;
      }
      object.entries.insert_or_assign(name, std::move(*parsed));
    }
  }
  return sql::Value(std::move(object));
}

}  // namespace tolvane::iam
