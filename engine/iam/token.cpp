/*
 * Converts token claims between JSON text, the Claims struct and a SQL object. Reading maps
 * several spellings of a claim onto one field and keeps unknown claims as raw JSON text. Both
 * outward conversions use the short upper-case names, so a claim read under a long name leaves
 * under its short one. Absent claims are left out, not written as null.
 */
#include "engine/iam/token.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "engine/sql/json/json.h"
#include "engine/sql/json/json_nesting.h"
#include "engine/sql/value/value.h"
#include "engine/syn/frame/entries.h"
#include "engine/util/log.h"

namespace tolvane::iam {
namespace {

constexpr std::string_view kLogTarget = "rererare_core::iam::token";

class JsonObjectWriter {
 public:
  // Only the name is quoted and escaped here. raw_json is appended as it stands, so the caller
  // must pass one complete JSON value.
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
  // Callable only on an rvalue because it moves the buffer out and leaves the writer spent. With
  // no members written the result is "{}".
  std::string finish() && { return "{" + std::move(out_) + "}"; }

 private:
  std::string out_;
  bool first_ = true;
};

// Moves the string out of the optional, so the caller must own the claims and not read that field
// again.
void put_text(sql::Object& object, const char* name, std::optional<std::string>& value) {
  if (value) object.entries.insert_or_assign(name, sql::Value(sql::Strand{std::move(*value)}));
}

void put_integer(sql::Object& object, const char* name, const std::optional<std::int64_t>& value) {
  if (value) object.entries.insert_or_assign(name, sql::Value(sql::Number(*value)));
}

// short_name and alias match a whole key; long_short and long_word match only what remains after
// kClaimPrefix, which is why they start with a slash.
struct ClaimName {
  std::string_view short_name, alias, long_short, long_word;
  ClaimField field;
};

constexpr std::array<ClaimName, 6> kAliased = {{
    {"NS", "ns", "/ns", "/namespace", ClaimField::Ns},
    {"DB", "db", "/db", "/database", ClaimField::Db},
    {"SC", "sc", "/sc", "/scope", ClaimField::Sc},
    {"TK", "tk", "/tk", "/token", ClaimField::Tk},
    {"ID", "id", "/id", "/record", ClaimField::Id},
    {"RL", "rl", "/rl", "/roles", ClaimField::Rl},
}};

// The unsigned test must come first, since is_number_integer() also holds for unsigned values and
// get would then convert out of range. For example, 9223372036854775807 is accepted, while
// 9223372036854775808 and 1.5 give nullopt.
std::optional<std::int64_t> claim_integer(const sql::Json& j) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (j.is_number_integer()) return j.get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

// Matching is exact and case-sensitive: "NS" and "ns" give Ns, but "Ns" gives Other. A prefixed
// key is compared with the long forms alone.
ClaimField claims_field_id(std::string_view key) {
  if (key == "iat") return ClaimField::Iat;
  if (key == "nbf") return ClaimField::Nbf;
  if (key == "exp") return ClaimField::Exp;
  if (key == "iss") return ClaimField::Iss;
  if (key == "jti") return ClaimField::Jti;
  const bool is_long = key.starts_with(kClaimPrefix);
  const std::string_view tail = is_long ? key.substr(kClaimPrefix.size()) : std::string_view{};
  for (const ClaimName& n : kAliased) {
    if (is_long ? (tail == n.long_short || tail == n.long_word) : (key == n.short_name || key == n.alias)) {
      return n.field;
    }
  }
  return ClaimField::Other;
}

std::optional<Claims> claims_deserialize(std::string_view json) {
  // The JSON library writes and copies nested values by recursion: hostile nesting stops here.
  if (!sql::json_nesting_within(json)) return std::nullopt;
  // The JSON library reads a NUL as the end of the text: what follows one would pass unread.
  if (!sql::json_free_of_nul(json)) return std::nullopt;
  // The parser's callback sees each top-level key before its value, so a named claim met twice is
  // caught even when the JSON reader would keep only one of them.
  std::array<bool, static_cast<std::size_t>(ClaimField::Other)> seen{};
  // Repeats are tracked by field, not spelling, so "NS" beside "ns" rejects the token. The array
  // is sized by Other, so every named field must come before it in ClaimField.
  bool repeated = false;
  const auto watch = [&](int depth, sql::Json::parse_event_t event, sql::Json& parsed) {
    // Depth 1 limits the check to keys of the outermost object; an "iss" nested inside a custom
    // claim does not count.
    if (depth == 1 && event == sql::Json::parse_event_t::key && parsed.is_string()) {
      const ClaimField f = claims_field_id(parsed.get_ref<const std::string&>());
      if (f != ClaimField::Other) {
        auto& was = seen[static_cast<std::size_t>(f)];
        repeated = repeated || was;
        was = true;
      }
    }
    return true;
  };
  // The false argument turns off exceptions, so malformed text comes back as a discarded value,
  // tested next.
  const sql::Json j = sql::Json::parse(json, watch, false);
  if (j.is_discarded() || !j.is_object() || repeated) return std::nullopt;
  Claims out;
  const auto text = [](const sql::Json& v, std::optional<std::string>& slot) {
    // Null counts as absent: the slot stays empty and the claim is still accepted.
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    slot = v.get<std::string>();
    return true;
  };
  const auto integer = [](const sql::Json& v, std::optional<std::int64_t>& slot) {
    if (v.is_null()) return true;
    slot = claim_integer(v);
    return slot.has_value();
  };
  for (const auto& [key, v] : j.items()) {
    bool ok = true;
    switch (claims_field_id(key)) {
      case ClaimField::Iat: ok = integer(v, out.iat); break;
      case ClaimField::Nbf: ok = integer(v, out.nbf); break;
      case ClaimField::Exp: ok = integer(v, out.exp); break;
      case ClaimField::Iss: ok = text(v, out.iss); break;
      case ClaimField::Jti: ok = text(v, out.jti); break;
      case ClaimField::Ns: ok = text(v, out.ns); break;
      case ClaimField::Db: ok = text(v, out.db); break;
      case ClaimField::Sc: ok = text(v, out.sc); break;
      case ClaimField::Tk: ok = text(v, out.tk); break;
      case ClaimField::Id: ok = text(v, out.id); break;
      // Null leaves rl unset, while [] sets an empty list that claims_serialize writes back as
      // "RL":[]. One element that is not a string rejects the whole token.
      case ClaimField::Rl:
        if (v.is_null()) break;
        if (!v.is_array()) return std::nullopt;
        out.rl.emplace();
        for (const auto& role : v) {
          if (!role.is_string()) return std::nullopt;
          out.rl->push_back(role.get<std::string>());
        }
        break;
      case ClaimField::Other:
        if (!out.custom) out.custom.emplace();
        // dump() keeps the value as JSON text, quotes included, which is the form
        // JsonObjectWriter::member and syn::parse_json take later.
        out.custom->insert_or_assign(key, v.dump());
        break;
    }
    if (!ok) return std::nullopt;
  }
  return out;
}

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
  // Custom names are not checked against those above, so they must not spell a named claim. Claims
  // from claims_deserialize meet this, as only keys classed as Other land there.
  if (claims.custom) {
    for (const auto& [name, json] : *claims.custom) w.member(name, json);
  }
  return std::move(w).finish();
}

// Takes the claims by value so that their strings can be moved into the object.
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
      // Custom claims are held as JSON text and need parsing to become SQL values. One that fails
      // is logged and dropped, and the rest still go in.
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
