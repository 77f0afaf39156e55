// Comments: wherever the grammar allows a space it allows comments, in four forms
//   /* ... */   block, not nested: the first "*/" ends it; unterminated it is no comment
//   // ...      to the end of the line
//   -- ...      to the end of the line
//   # ...       to the end of the line
// A line comment stops before the line feed (or carriage return + line feed) that ends it, or at
// the end of the text; a carriage return not followed by a line feed inside it makes it no
// comment. Comments carry no value. Every miss is a recoverable Plain error.
#pragma once

#include "engine/syn/frame/outcome.h"

namespace tolvane::syn {

// Zero or more of space, tab, line feed and carriage return; never fails.
Input space0(Input in);
// One or more of them; none: recoverable Plain at the input.
Outcome<Unit> space1(Input in);

// Everything up to the line break (not consumed) or the end of the input; a lone carriage return
// on the way is a recoverable Plain at the input.
Outcome<std::string_view> line_rest(Input in);

// space0, "/*", text to the first "*/", "*/", space0.
Outcome<Unit> block_comment(Input in);
// space0, "//", line_rest.
Outcome<Unit> line_comment(Input in);
// One comment in any of the four forms (block, "//", "--", "#"), each after space0; when none
// matches, the error of the "#" form.
Outcome<Unit> comment(Input in);
// space0, one or more comments, space0.
Outcome<Unit> comments_with_space(Input in);
// One or more block or "//" comments (script bodies, where "--" and "#" are code).
Outcome<Unit> comment_sequence(Input in);

}  // namespace tolvane::syn
