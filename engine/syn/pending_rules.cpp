// Grammar rules whose grammar is built elsewhere and not there yet. Each answers with a failure
// naming what is not parsed yet; when a rule's grammar is written, its definition here goes.
#include <array>
#include <string_view>

#include "engine/sql/entry.h"
#include "engine/sql/kind.h"
#include "engine/sql/limit.h"
#include "engine/sql/permission.h"
#include "engine/sql/operator.h"
#include "engine/sql/start.h"
#include "engine/sql/statement.h"
#include "engine/sql/statements/define.h"
#include "engine/sql/statements/remove.h"
#include "engine/sql/subquery.h"
#include "engine/sql/thing.h"
#include "engine/syn/chars.h"
#include "engine/syn/grammar.h"
#include "engine/syn/keyword.h"
#include "engine/syn/space.h"

namespace tolvane::syn {
namespace {

// Where nothing can start (the end of the text or a closing or separating character) the answer is
// the recoverable miss the real rule gives there, so that empty blocks and lists frame as they will;
// anywhere else the failure names what is missing.
std::unexpected<Fault> not_parsed_yet(Input in, std::string_view what) {
  if (in.empty() || in[0] == ';' || in[0] == '}' || in[0] == ')' || in[0] == ']' || in[0] == ',') return plain(in);
  return failure(ParseError::Hint{in, what});
}

}  // namespace

Outcome<sql::DefineStatement> define_statement(Input in) {
  return not_parsed_yet(in, "definitions are not parsed yet");
}
Outcome<sql::RemoveStatement> remove_statement(Input in) {
  return not_parsed_yet(in, "removals of definitions are not parsed yet");
}

Outcome<sql::Permission> single_permission(Input in) { return not_parsed_yet(in, "permissions are not parsed yet"); }

}  // namespace tolvane::syn
