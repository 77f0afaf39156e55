// Local idioms: what they take, where they stop, and the refusals that explain themselves.
#include "engine/syn/idiom/local_idiom.h"

#include <gtest/gtest.h>

#include "engine/sql/ast/idiom.h"
#include "engine/syn/frame/explanations.h"
#include "engine/syn/frame/grammar.h"
#include "engine/syn/frame/session.h"
#include "testing/idiom_shape.h"
#include "testing/literal_cases.h"

namespace tolvane::syn {
namespace engine_syn_idiom_local_idiom_test {

using test::fail_at;
using test::rec_at;
using test::run_shapes;

// Builds the expected text of a refusal that carries an explanation: the error's shape, " ~ ",
// then the explanation.
std::string with(std::string line, std::string_view explanation) { return line + " ~ " + std::string(explanation); }

TEST(LocalIdiom, Table) {
  ParseSession session("");
  // The text after "|" is the input left unread, so each row pins both the parts and the stopping
  // point. In "tags....b" the flatten mark takes three dots, and the ".b" left over stays unread
  // although it would be a dot part anywhere before the mark.
  run_shapes("local_idiom", local_idiom,
             {
                 {"name", "ok name | "},
                 {"name.first", "ok name first | "},
                 {"emails.*", "ok emails * | "},
                 {"tags[*]", "ok tags * | "},
                 {"tags[0]", "ok tags [0] | "},
                 {"tags[ 2 ].x", "ok tags [2] x | "},
                 {"tags[*]...", "ok tags * ... | "},
                 {"tags\u2026", "ok tags ... | "},
                 {"a.b...", "ok a b ... | "},
                 // After the flatten mark nothing more is read.
                 {"tags...x", "ok tags ... | x"},
                 {"tags....b", "ok tags ... | .b"},
                 {"tags...[0]", "ok tags ... | [0]"},
                 // A "." that does not continue is left to the caller.
                 {"a..b", "ok a | ..b"},
                 {"a.", "ok a | ."},
                 {"a. b", "ok a | . b"},
                 {"a, b", "ok a | , b"},
             });
}

TEST(LocalIdiom, Refusals) {
  ParseSession session("");
  // Columns count from 1: the "$" of "tags[$]" is character 6, and the space in "tags[ $]" moves
  // it to 7. "tags[0" has six characters, so its missing closer is reported at column 7, the end
  // of the input. Misses inside the bracket are failures, while those at the head are recoverable
  // and let a caller try another form. A head arrow is reported as a missing identifier with the
  // explanation, but "-edge" holds no arrow and gets the plain local idiom error.
  run_shapes("local_idiom", local_idiom,
             {
                 {"tags[$]", with(fail_at(6, "a local idiom"), kNoDollarLocal)},
                 {"tags[$x]", with(fail_at(6, "a local idiom"), kNoDollarLocal)},
                 {"tags[ $]", with(fail_at(7, "a local idiom"), kNoDollarLocal)},
                 {"tags[WHERE x]", fail_at(6, "a local idiom")},
                 {"tags[x]", fail_at(6, "a local idiom")},
                 {"tags['x']", fail_at(6, "a local idiom")},
                 {"tags[0", "fail Missing closing delimiter at line 1 column 7"},
                 {"->edge", with(rec_at(1, "an identifier"), kNoGraphsLocal)},
                 {"<-edge", with(rec_at(1, "an identifier"), kNoGraphsLocal)},
                 {"<->edge", with(rec_at(1, "an identifier"), kNoGraphsLocal)},
                 {"1", rec_at(1, "a local idiom")},
                 {"", rec_at(1, "a local idiom")},
                 {"-edge", rec_at(1, "a local idiom")},
             });
}

TEST(LocalIdiom, BracketContent) {
  ParseSession session("");
  // The parser starts just past the "[", and the "]" stays unread because closing belongs to the
  // bracket parser. The failures name nothing here, since the name "a local idiom" is only added
  // by local_idiom.
  run_shapes("local_bracket_content", local_bracket_content,
             {
                 {"*]", "ok * | ]"},
                 {"3]", "ok [3] | ]"},
                 {"$]", with(fail_at(1), kNoDollarLocal)},
                 {"x]", fail_at(1)},
             });
}

// An arrow after the path ends the parse with the graph explanation, at the arrow.
TEST(LocalIdiom, ArrowAfterThePathIsRefused) {
  ParseSession session("");
  // The column is that of the arrow's first character, so "a[0]<->edge" fails at 5, after the four
  // characters of the path. The row with "..." shows that the arrow check also runs after a
  // flatten mark. A single "-" or "<" is no arrow, so "a-b" succeeds with "a" and leaves the
  // operator unread.
  run_shapes("local_idiom", local_idiom,
             {
                 {"a->edge", with(fail_at(2, "a local idiom"), kNoGraphsLocal)},
                 {"a.b<-edge", with(fail_at(4, "a local idiom"), kNoGraphsLocal)},
                 {"a[0]<->edge", with(fail_at(5, "a local idiom"), kNoGraphsLocal)},
                 {"a...->edge", with(fail_at(5, "a local idiom"), kNoGraphsLocal)},
                 // Other operators after a path stay the caller's.
                 {"a-b", "ok a | -b"},
                 {"a<b", "ok a | <b"},
             });
}

}  // namespace engine_syn_idiom_local_idiom_test
}  // namespace tolvane::syn
