// The remaining statements of a query:
//
//   INFO FOR ROOT | KV | NS | NAMESPACE | DB | DATABASE | SCOPE/SC name | TABLE/TB name
//            | USER/US name [ON base]
//   INSERT [IGNORE] INTO table|$param (a, b) VALUES (1, 2), ... | value
//          [ON DUPLICATE KEY UPDATE a = 1, ...] [RETURN ...] [TIMEOUT d] [PARALLEL]
//   RELATE [ONLY] from -> edge -> with | with <- edge <- from [UNIQUE] [data] [RETURN ...] ...
//   LIVE SELECT DIFF | fields FROM $param|table [WHERE c] [FETCH a, b]     (a fresh id each parse)
//   SHOW CHANGES FOR TABLE name | DATABASE SINCE versionstamp|datetime [LIMIT n]
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

Outcome<sql::InfoStatement> info_statement(Input in);
Outcome<sql::InsertStatement> insert_statement(Input in);
Outcome<sql::RelateStatement> relate_statement(Input in);
Outcome<sql::LiveStatement> live_statement(Input in);
Outcome<sql::ShowStatement> show_statement(Input in);

}  // namespace tolvane::syn
