// Local idioms: a place inside one record (the field of DEFINE FIELD, index columns, OMIT).
//
//   name.first  emails.*  tags[*]  tags[0]  tags[*]...  tags…
//
// No graph step and no computed bracket: only "*" and numbers may stand in brackets ("$" is
// refused with its own explanation), and one flatten mark may end the path, after which nothing is
// read. An arrow at the start or right after the path is refused with the graph explanation (after
// the path as a failure, so that the explanation is what the caller reports).
#pragma once

#include "engine/sql/fwd.h"
#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Errors name "a local idiom".
Outcome<sql::Idiom> local_idiom(Input in);
// "." and a dot part (a miss leaves the "." unread), else "[" local_bracket_content "]".
Outcome<sql::Part> local_idiom_part(Input in);
// Outcome<sql::Part> local_bracket_content(Input in);   (grammar.h): "*" or a number, else a failure

}  // namespace tolvane::syn
