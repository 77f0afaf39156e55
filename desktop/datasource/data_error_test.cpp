// The app's data error as the page sees it: a failure's name and the record it names; a record
// or its diff past its bound told whole, its text naming the record, the bound and the setting.
#include "desktop/datasource/data_error.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::desktop::datasource {
namespace desktop_datasource_data_error_test {

std::string summary_of(EngineError e) { return DataError::nimbra(client::DbClientError(std::move(e))).summary(); }

TEST(DataError, ABoundPassedIsToldWholeAndOtherFailuresByName) {
  const EngineError record(err::RecordTooLarge{"room:r1", 174762, 1048576, "NIMBRA_VALUE_BUDGET"});
  const EngineError diff(err::DiffTooLarge{"room:r1", 1048576, "NIMBRA_VALUE_BUDGET"});
  EXPECT_EQ(summary_of(record), "Nimbra(Db(RecordTooLarge { reason: \"" + record.to_string() + "\" }))");
  EXPECT_EQ(summary_of(diff), "Nimbra(Db(DiffTooLarge { reason: \"" + diff.to_string() + "\" }))");
  EXPECT_NE(diff.to_string().find("room:r1"), std::string::npos);
  EXPECT_EQ(summary_of(EngineError(err::TxValueTooLarge{})), "Nimbra(Db(TxValueTooLarge))");
}

}  // namespace desktop_datasource_data_error_test
}  // namespace tolvane::desktop::datasource
