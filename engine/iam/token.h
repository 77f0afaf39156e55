// Claims: the payload of every token the engine issues and accepts. Its JSON form is the payload of
// the signed token; its value form becomes the session's `tk`, which queries read as $token.
//
//   Claims c;  c.iss = "RereraRE";  c.id = "user:ann";
//   std::string json = claims_serialize(c);   // {"iss":"RereraRE","ID":"user:ann"}
//   sql::Value tk = claims_to_value(c);       // { ID: 'user:ann', iss: 'RereraRE' }
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/fwd.h"

namespace tolvane::iam {

// Fields in the order of the JSON form. Absent and present are distinct; an empty text is present.
struct Claims {
  std::optional<std::int64_t> iat;  // issued at, seconds since the Unix epoch
  std::optional<std::int64_t> nbf;  // not valid before
  std::optional<std::int64_t> exp;  // expiry
  std::optional<std::string> iss;   // issuer
  std::optional<std::string> jti;   // token identifier
  std::optional<std::string> ns;    // "NS"
  std::optional<std::string> db;    // "DB"
  std::optional<std::string> sc;    // "SC"
  std::optional<std::string> tk;    // "TK": the token definition that signed it
  std::optional<std::string> id;    // "ID": the user's name or record
  std::optional<std::vector<std::string>> rl;  // "RL": role names
  // Every other claim, as compact JSON text under its name.
  std::optional<std::map<std::string, std::string>> custom;
  bool operator==(const Claims&) const = default;
};

// The compact JSON text: named claims in field order under their written names, absent ones left
// out, then the custom claims. "{}" when nothing is present.
std::string claims_serialize(const Claims& claims);

// The object value: integers as numbers, texts as strands, RL as an array of strands, custom claims
// parsed as JSON values (an unreadable one is left out with a debug event). Never fails.
sql::Value claims_to_value(Claims claims);

}  // namespace tolvane::iam
