// The debug (diagnostic) text of values, record ids and paths: the variant name with its content,
// as error debug forms and failure reports show them. Kept apart from the value headers for the
// same reason as display.h.
#pragma once

#include <string>

#include "engine/sql/fwd.h"

namespace tolvane::sql {

struct Permission;
enum class Dir : std::uint8_t;

// How the text is laid out: compact on one line, or one item a line with four spaces of
// indentation for each level (for reading a large value in a log).
struct DebugRequest {
  bool multi_line = false;
};

std::string debug(const Value& value, DebugRequest request = {});
std::string debug(const Thing& thing, DebugRequest request = {});
std::string debug(const Idiom& idiom, DebugRequest request = {});
std::string kind_debug(const Kind& kind, DebugRequest request = {});
std::string operator_debug(const Operator& op, DebugRequest request = {});
std::string dir_debug(Dir dir);
// Whole statements and queries; a user's hash and a token's, scope's or user's key show as
// "[redacted]".
std::string statement_debug(const Statement& statement, DebugRequest request = {});
std::string query_debug(const Query& query, DebugRequest request = {});
// A LIVE statement as it is registered (its id, node, session and authentication too).
std::string live_statement_debug(const LiveStatement& live, DebugRequest request = {});
// None, Full, or Specific(<the condition's debug text>).
std::string permission_debug(const Permission& p);

}  // namespace tolvane::sql
