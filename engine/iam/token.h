// Claims: the payload of every token the engine issues and accepts. Its JSON form is the payload of
// the signed token; its value form becomes the session's `tk`, which queries read as $token.
//
//   Claims c;  c.iss = "RereraRE";  c.id = "user:ann";
//   std::string json = claims_serialize(c);   // {"iss":"RereraRE","ID":"user:ann"}
//   sql::Value tk = claims_to_value(c);       // { ID: 'user:ann', iss: 'RereraRE' }
//   std::optional<Claims> back = claims_deserialize(json);
//
// Names: each named claim is written under its short name and also read under a lower-case alias
// and two long forms, kClaimPrefix followed by a path:
//   NS  ns  /ns /namespace     DB  db  /db /database    SC  sc  /sc /scope
//   TK  tk  /tk /token         ID  id  /id /record      RL  rl  /rl /roles
// iat, nbf, exp, iss and jti have no other name. Names match byte for byte ("Ns" is a custom claim).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// The fixed prefix of the long claim names (21 characters).
inline constexpr std::string_view kClaimPrefix = "https://tolvane.local";

// The claim a JSON key fills; Other for a custom claim.
enum class ClaimField : std::uint8_t { Iat, Nbf, Exp, Iss, Jti, Ns, Db, Sc, Tk, Id, Rl, Other };
ClaimField claims_field_id(std::string_view key);

// The compact JSON text: named claims in field order under their written names, absent ones left
// out, then the custom claims. "{}" when nothing is present.
std::string claims_serialize(const Claims& claims);

// Reads the claims of a JSON object text; nothing when the text is refused: nested deeper than the
// outside-JSON bound (checked before it is parsed), not one JSON object (whitespace around it allowed), a named claim twice (under any of its names, null included), a
// time claim that is not an integer within 64 bits (fractions, exponents and texts are refused),
// another named claim that is not a string (RL: an array of strings). Null makes a named claim
// absent. Every other member is a custom claim kept as compact JSON; a repeated one keeps its
// last value.
std::optional<Claims> claims_deserialize(std::string_view json);

// The object value: integers as numbers, texts as strands, RL as an array of strands, custom claims
// parsed as JSON values (an unreadable one is left out with a debug event). Never fails.
sql::Value claims_to_value(Claims claims);

}  // namespace tolvane::iam
