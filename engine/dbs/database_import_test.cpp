#include "engine/dbs/database_import.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/dbs/database_export.h"

namespace tolvane::dbs {
namespace engine_dbs_database_import_test {

const std::string kFollow =
    ": statements follow the end mark of the export, so the file is not an export as written; nothing was imported";
const std::string kSpace =
    ": the end mark of the export has space after it on its line, so the file is not an export as written; nothing "
    "was imported";

// The refusal of a dump whose end mark does not end it names the line where the mark stands, not
// a line of a quoted text that reads as the mark.
TEST(ExportMarkMisplaced, NamesTheMarkAndNotALineOfAText) {
  const std::string promise = std::string(kExportPromise) + "\n";
  const std::string text_with_mark = "CREATE a:1 SET t = 'x\n-- END OF EXPORT\ny';\n";
  const std::string text_with_spaced_mark = "CREATE a:1 SET t = 'x\n-- END OF EXPORT \ny';\n";
  struct Case {
    const char* what;
    std::string dump;
    std::optional<std::string> refusal;  // none: cut short, no mark stands misplaced
  };
  const std::vector<Case> cases = {
      {"a statement after the mark", promise + "CREATE a:1;\n-- END OF EXPORT\nCREATE a:2;\n", "Line 3" + kFollow},
      {"space after the mark", promise + "CREATE a:1;\n-- END OF EXPORT \n", "Line 3" + kSpace},
      {"a text holding the mark, then a statement after the mark",
       promise + text_with_mark + "-- END OF EXPORT\nCREATE a:2;\n", "Line 5" + kFollow},
      {"a text holding the mark, then space after the mark", promise + text_with_mark + "-- END OF EXPORT\t\r\n",
       "Line 5" + kSpace},
      {"a text holding the mark with space, then a statement after the mark",
       promise + text_with_spaced_mark + "CREATE a:2;\n-- END OF EXPORT\n/* x */ CREATE a:3;\n", "Line 6" + kFollow},
      {"a text holding the mark and no mark", promise + text_with_mark, std::nullopt},
      // Not parsed, the file is judged by its lines.
      {"a mark before a statement that does not parse", promise + "CREATE a:1;\n-- END OF EXPORT\nCREATE a:;\n",
       "Line 3" + kFollow},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(export_cut_short(c.dump)) << c.what;
    EXPECT_EQ(export_mark_misplaced(c.dump), c.refusal) << c.what;
  }
  // A whole dump holding such a text is no dump cut short.
  EXPECT_FALSE(export_cut_short(promise + text_with_mark + "-- END OF EXPORT\n"));
}

}  // namespace engine_dbs_database_import_test
}  // namespace tolvane::dbs
