/*
 * Pins what callers can see of an EngineError: variant numbers and names, message texts, both
 * debug forms, equality, copy and move, access to the payload by type, and the conversions from
 * outside failures. Most tests loop over a local table pairing an error with its expected text.
 * The larger table in text_cases() is shared: one test checks its rows, another checks that its
 * rows and a short list of value-bearing variants together cover every number exactly once. A new
 * variant therefore needs a row or a list entry here. The shared table is const, so the tests can
 * run in any order.
 */
#include "engine/err/engine_error.h"
#include "engine/err/engine_error_debug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "engine/err/conversions.h"
#include "engine/idx/trees/vector.h"
#include "engine/key/category.h"

namespace tolvane {
namespace engine_err_engine_error_test {

// Each call allocates a fresh Vector, so two calls with the same numbers give distinct handles
// with equal contents. The equality test below relies on this to show that errors compare the
// vectors and not the pointers.
idx::VectorHandle f64(std::vector<double> v) { return std::make_shared<idx::Vector>(idx::Vector{std::move(v)}); }

// Gives a parse error with one snippet whose truncation, length and explanation stay at their
// defaults, which the debug forms show as None, 1 and None. The text test and the nested debug
// test both spell out its fields, so changing a value here means changing both.
err::RenderedError sample_parse_error() {
  err::Snippet snippet;
  snippet.source = "SELECT name FORM person";
  // Line and column count from 1 while the offset counts from 0, so the F of FORM is column 13 and
  // offset 12. The rendered caret line follows the offset: after the bar come one space and 12
  // more, 13 in all, which puts the caret under that F.
  snippet.location = {1, 13};
  snippet.offset = 12;
  return err::RenderedError{"Failed to parse query at line 1 column 13 expected X", {snippet}};
}

// One expected row. The error comes first so that a braced payload converts implicitly through the
// EngineError constructor.
struct TextCase {
  EngineError error;
  std::size_t index;
  // The name and the text are views and own nothing. The rows fill them from string literals,
  // which live as long as the program; a view of a temporary std::string would dangle once the
  // table is built.
  std::string_view name;
  std::string_view text;
};

// Every variant whose payload needs no Value, Thing or Idiom, with its number, name and message.
const std::vector<TextCase>& text_cases() {
  // Built on the first call and kept for the whole run, so both tests read the same rows. The
  // vector copies its rows out of an initializer list, whose elements are const and cannot be
  // moved from, and the originals are then destroyed. Each error checked below is thus a copy that
  // has outlived its source, which also exercises the copying of every payload in the table.
  static const std::vector<TextCase> cases = {
      {err::Ignore{}, 0, "Ignore", "Conditional clause is not truthy"},
      {err::Break{}, 1, "Break", "Break statement has been reached"},
      {err::Continue{}, 2, "Continue", "Continue statement has been reached"},
      {err::Unreachable{"Options::id"}, 4, "Unreachable", "The database encountered unreachable logic: Options::id"},
      {err::Deprecated{"This is old"}, 5, "Deprecated", "This is old"},
      {err::Thrown{"boom"}, 6, "Thrown", "An error occurred: boom"},
      {err::Ds{"no store"}, 7, "Ds", "There was a problem with the underlying datastore: no store"},
      {err::Tx{"IO error"}, 8, "Tx", "There was a problem with a datastore transaction: IO error"},
      {err::TxFailure{}, 9, "TxFailure", "There was an error when starting a new datastore transaction"},
      {err::TxFinished{}, 10, "TxFinished", "Couldn't update a finished transaction"},
      {err::TxReadonly{}, 11, "TxReadonly", "Couldn't write to a read only transaction"},
      {err::TxConditionNotMet{}, 12, "TxConditionNotMet", "Value being checked was not correct"},
      {err::TxKeyAlreadyExists{}, 13, "TxKeyAlreadyExists", "The key being inserted already exists"},
      {err::TxKeyTooLarge{}, 14, "TxKeyTooLarge", "Record id or key is too large"},
      {err::TxValueTooLarge{}, 15, "TxValueTooLarge", "Record or value is too large"},
      {err::TxTooLarge{}, 16, "TxTooLarge", "Transaction is too large"},
      {err::NsEmpty{}, 17, "NsEmpty", "Specify a namespace to use"},
      {err::DbEmpty{}, 18, "DbEmpty", "Specify a database to use"},
      {err::QueryEmpty{}, 19, "QueryEmpty", "Specify some SQL code to execute"},
      {err::QueryRemaining{}, 20, "QueryRemaining", "The SQL query was not parsed fully"},
      {err::InvalidQuery{sample_parse_error()}, 21, "InvalidQuery",
       "Parse error: Failed to parse query at line 1 column 13 expected X\n"
       "  |\n"
       "1 | SELECT name FORM person\n"
       "  |             ^ \n"},
      {err::InvalidPatch{"bad op"}, 24, "InvalidPatch", "The JSON Patch contains invalid operations. bad op"},
      {err::PatchTest{"1", "2"}, 25, "PatchTest",
       "Given test operation failed for JSON Patch. Expected `1`, but got `2` instead."},
      {err::HttpDisabled{}, 26, "HttpDisabled", "Remote HTTP request functions are not enabled"},
      {err::InvalidParam{"auth"}, 27, "InvalidParam", "'auth' is a protected variable and cannot be set"},
      {err::InvalidField{3, "age"}, 28, "InvalidField",
       "Found 'age' in SELECT clause on line 3, but field is not an aggregate function, and is not present in "
       "GROUP BY expression"},
      {err::InvalidSplit{4, "tags"}, 29, "InvalidSplit",
       "Found 'tags' in SPLIT ON clause on line 4, but field is not present in SELECT expression"},
      {err::InvalidOrder{5, "name"}, 30, "InvalidOrder",
       "Found 'name' in ORDER BY clause on line 5, but field is not present in SELECT expression"},
      {err::InvalidGroup{6, "city"}, 31, "InvalidGroup",
       "Found 'city' in GROUP BY clause on line 6, but field is not present in SELECT expression"},
      {err::InvalidLimit{"-1"}, 32, "InvalidLimit", "Found -1 but the LIMIT clause must evaluate to a positive integer"},
      {err::InvalidStart{"'a'"}, 33, "InvalidStart",
       "Found 'a' but the START clause must evaluate to a positive integer"},
      {err::InvalidScript{"syntax"}, 34, "InvalidScript", "Problem with embedded script function. syntax"},
      {err::InvalidModel{"shape"}, 35, "InvalidModel", "Problem with machine learning computation. shape"},
      {err::InvalidFunction{"string::len", "bad"}, 36, "InvalidFunction",
       "There was a problem running the string::len() function. bad"},
      {err::InvalidArguments{"math::max", "Expected 1 argument."}, 37, "InvalidArguments",
       "Incorrect arguments for function math::max(). Expected 1 argument."},
      {err::InvalidUrl{"ht tp://x"}, 38, "InvalidUrl", "The URL `ht tp://x` is invalid"},
      {err::InvalidVectorDimension{3, 4}, 39, "InvalidVectorDimension",
       "Incorrect vector dimension (3). Expected a vector of 4 dimension."},
      {err::InvalidVectorDistance{f64({1.0, 2.5}), f64({3.0}), std::nan("")}, 40, "InvalidVectorDistance",
       "Unable to compute distance.The calculated result is not a valid number: NaN. Vectors: F64([1.0, 2.5]) - "
       "F64([3.0])"},
      {err::InvalidVectorType{"'a'", "Number"}, 41, "InvalidVectorType", "The vector element ('a') is not a number."},
      {err::InvalidVectorValue{"true"}, 42, "InvalidVectorValue", "The value cannot be converted to a vector: true"},
      {err::InvalidRegex{"a(b"}, 43, "InvalidRegex", "Invalid regular expression: \"a(b\""},
      {err::InvalidTimeout{30}, 44, "InvalidTimeout", "Invalid timeout: 30 seconds"},
      {err::QueryTimedout{}, 45, "QueryTimedout", "The query was not executed because it exceeded the timeout"},
      {err::QueryCancelled{}, 46, "QueryCancelled", "The query was not executed due to a cancelled transaction"},
      {err::QueryNotExecuted{}, 47, "QueryNotExecuted", "The query was not executed due to a failed transaction"},
      {err::QueryNotExecutedDetail{"Specify a namespace to use"}, 48, "QueryNotExecutedDetail",
       "The query was not executed due to a failed transaction. Specify a namespace to use"},
      {err::NsNotAllowed{"test"}, 49, "NsNotAllowed", "You don't have permission to change to the test namespace"},
      {err::DbNotAllowed{"app"}, 50, "DbNotAllowed", "You don't have permission to change to the app database"},
      {err::NsNotFound{"n"}, 51, "NsNotFound", "The namespace 'n' does not exist"},
      {err::NtNotFound{"t"}, 52, "NtNotFound", "The namespace token 't' does not exist"},
      {err::NlNotFound{"l"}, 53, "NlNotFound", "The namespace login 'l' does not exist"},
      {err::DbNotFound{"d"}, 54, "DbNotFound", "The database 'd' does not exist"},
      {err::DtNotFound{"t"}, 55, "DtNotFound", "The database token 't' does not exist"},
      {err::DlNotFound{"l"}, 56, "DlNotFound", "The database login 'l' does not exist"},
      {err::FcNotFound{"greet"}, 57, "FcNotFound", "The function 'fn::greet' does not exist"},
      {err::MlNotFound{"model"}, 58, "MlNotFound", "The model 'ml::model' does not exist"},
      {err::ScNotFound{"user"}, 59, "ScNotFound", "The scope 'user' does not exist"},
      {err::ClAlreadyExists{"node1"}, 60, "ClAlreadyExists", "The node 'node1' already exists"},
      {err::NdNotFound{"node2"}, 61, "NdNotFound", "The node 'node2' does not exist"},
      {err::StNotFound{"tok"}, 62, "StNotFound", "The scope token 'tok' does not exist"},
      {err::PaNotFound{"limit"}, 63, "PaNotFound", "The param '$limit' does not exist"},
      {err::TbNotFound{"person"}, 64, "TbNotFound", "The table 'person' does not exist"},
      {err::LvNotFound{"lv"}, 65, "LvNotFound", "The live query 'lv' does not exist"},
      {err::LqNotFound{"lq"}, 66, "LqNotFound", "The cluster live query 'lq' does not exist"},
      {err::AzNotFound{"simple"}, 67, "AzNotFound", "The analyzer 'simple' does not exist"},
      {err::IxNotFound{"idx"}, 68, "IxNotFound", "The index 'idx' does not exist"},
      {err::UnsupportedDistance{idx::Distance::minkowski(3)}, 69, "UnsupportedDistance",
       "Unsupported distance: MINKOWSKI 3"},
      {err::UserRootNotFound{"root"}, 70, "UserRootNotFound", "The root user 'root' does not exist"},
      {err::UserNsNotFound{"bob", "ns1"}, 71, "UserNsNotFound", "The user 'bob' does not exist in the namespace 'ns1'"},
      {err::UserDbNotFound{"bob", "ns1", "db1"}, 72, "UserDbNotFound",
       "The user 'bob' does not exist in the database 'db1'"},
      {err::RealtimeDisabled{}, 73, "RealtimeDisabled", "Unable to perform the realtime query"},
      {err::ComputationDepthExceeded{}, 74, "ComputationDepthExceeded",
       "Reached excessive computation depth due to functions, subqueries, or futures"},
      {err::InvalidStatementTarget{"1"}, 75, "InvalidStatementTarget", "Can not execute statement using value '1'"},
      {err::CreateStatement{"2"}, 76, "CreateStatement", "Can not execute CREATE statement using value '2'"},
      {err::UpdateStatement{"3"}, 77, "UpdateStatement", "Can not execute UPDATE statement using value '3'"},
      {err::RelateStatement{"4"}, 78, "RelateStatement", "Can not execute RELATE statement using value '4'"},
      {err::DeleteStatement{"5"}, 79, "DeleteStatement", "Can not execute DELETE statement using value '5'"},
      {err::InsertStatement{"6"}, 80, "InsertStatement", "Can not execute INSERT statement using value '6'"},
      {err::LiveStatement{"7"}, 81, "LiveStatement", "Can not execute LIVE statement using value '7'"},
      {err::KillStatement{"8"}, 82, "KillStatement", "Can not execute KILL statement using id '8'"},
      {err::SingleOnlyOutput{}, 83, "SingleOnlyOutput", "Expected a single result output when using the ONLY keyword"},
      {err::TablePermissions{"person"}, 84, "TablePermissions",
       "You don't have permission to run this query on the `person` table"},
      {err::ParamPermissions{"p"}, 85, "ParamPermissions", "You don't have permission to view the $p parameter"},
      {err::FunctionPermissions{"f"}, 86, "FunctionPermissions", "You don't have permission to run the fn::f function"},
      {err::TableIsView{"v"}, 87, "TableIsView", "Unable to write to the `v` table while setup as a view"},
      {err::RecordExists{"person:oaken"}, 88, "RecordExists", "Database record `person:oaken` already exists"},
      {err::IdMismatch{"person:1"}, 93, "IdMismatch",
       "Found person:1 for the id field, but a specific record has been specified"},
      {err::IdInvalid{"true"}, 94, "IdInvalid", "Found true for the Record ID but this is not a valid id"},
      {err::LengthInvalid{"array<int, 2>", 3}, 97, "LengthInvalid", "Expected a array<int, 2> but the array had 3 items"},
      {err::TryAdd{"1", "a"}, 98, "TryAdd", "Cannot perform addition with '1' and 'a'"},
      {err::TrySub{"1", "a"}, 99, "TrySub", "Cannot perform subtraction with '1' and 'a'"},
      {err::TryMul{"1", "a"}, 100, "TryMul", "Cannot perform multiplication with '1' and 'a'"},
      {err::TryDiv{"1", "a"}, 101, "TryDiv", "Cannot perform division with '1' and 'a'"},
      {err::TryRem{"1", "a"}, 102, "TryRem", "Cannot perform remainder with '1' and 'a'"},
      {err::TryPow{"1", "a"}, 103, "TryPow", "Cannot raise the value '1' with 'a'"},
      {err::TryNeg{"a"}, 104, "TryNeg", "Cannot negate the value 'a'"},
      {err::TryFrom{"300", "u8"}, 105, "TryFrom", "Cannot convert from '300' to 'u8'"},
      {err::Http{"timeout"}, 106, "Http", "There was an error processing a remote HTTP request: timeout"},
      {err::Channel{"sending into a closed channel"}, 107, "Channel",
       "There was an error processing a value in parallel: sending into a closed channel"},
      {err::Io{err::IoError::custom(err::IoErrorKind::NotFound, "No such file or directory")}, 108, "Io",
       "I/O error: No such file or directory"},
      {err::Encode{err::KeyEncodeError::message("cannot encode")}, 109, "Encode", "Key encoding error: cannot encode"},
      {err::Decode{err::KeyDecodeError::io(err::IoError::unexpected_eof())}, 110, "Decode",
       "Key decoding error: failed to fill whole buffer"},
      {err::Revision{err::RevisionError::deserialize("Unknown 'Uuid' variant 9.")}, 111, "Revision",
       "Versioned error: A deserialization error occured: Unknown 'Uuid' variant 9."},
      {err::CorruptedIndex{"BTreeNode::try_from_val"}, 112, "CorruptedIndex",
       "Index is corrupted: BTreeNode::try_from_val"},
      {err::NoIndexFoundForMatch{"title @@ 'x'"}, 113, "NoIndexFoundForMatch",
       "There was no suitable index supporting the expression 'title @@ 'x''"},
      {err::AnalyzerError{"no filter"}, 114, "AnalyzerError", "A value can't be analyzed: no filter"},
      {err::HighlightError{"no term"}, 115, "HighlightError", "A value can't be highlighted: no term"},
      {err::BinaryCodec{err::BinaryCodecError::io(err::IoError::unexpected_eof())}, 116, "BinaryCodec",
       "Bincode error: io error: failed to fill whole buffer"},
      {err::FstError{err::FstFailure::fst("not sorted")}, 117, "FstError", "FstError error: not sorted"},
      {err::Utf8Error{*err::FromUtf8Error::check("ab\xff")}, 118, "Utf8Error",
       "Utf8 error: invalid utf-8 sequence of 1 bytes from index 2"},
      {err::ObsError{err::ObjectStoreError{"bucket gone"}}, 119, "ObsError", "Object Store error: bucket gone"},
      {err::ModelComputation{"nan"}, 120, "ModelComputation", "There was an error with model computation: nan"},
      {err::FeatureNotYetImplemented{"ML"}, 121, "FeatureNotYetImplemented", "Feature not yet implemented: ML"},
      {err::DuplicatedMatchRef{7}, 122, "DuplicatedMatchRef", "Duplicated Match reference: 7"},
      {err::TimestampOverflow{"too far"}, 123, "TimestampOverflow", "Timestamp arithmetic error: too far"},
      {err::Internal{"oops"}, 124, "Internal", "Internal database error: oops"},
      {err::Unimplemented{"thing"}, 125, "Unimplemented", "Unimplemented functionality: thing"},
      {err::CorruptedVersionstampInKey{}, 126, "CorruptedVersionstampInKey",
       "Versionstamp in key is corrupted: invalid versionstamp"},
      {err::InvalidLevel{"KV"}, 127, "InvalidLevel", "Invalid level 'KV'"},
      {err::IamError{err::AccessError::invalid_role("superuser")}, 128, "IamError",
       "IAM error: Invalid role 'superuser'"},
      {err::ScriptingNotAllowed{}, 129, "ScriptingNotAllowed", "Scripting functions are not allowed"},
      {err::FunctionNotAllowed{"http::get"}, 130, "FunctionNotAllowed",
       "Function 'http::get' is not allowed to be executed"},
      {err::NetTargetNotAllowed{"example.com"}, 131, "NetTargetNotAllowed",
       "Access to network target 'example.com' is not allowed"},
      {err::TokenMakingFailed{}, 132, "TokenMakingFailed", "There was an error creating the token"},
      {err::NoRecordFound{}, 133, "NoRecordFound", "No record was returned"},
      {err::SignupQueryFailed{}, 134, "SignupQueryFailed", "The signup query failed"},
      {err::SigninQueryFailed{}, 135, "SigninQueryFailed", "The signin query failed"},
      {err::ScopeNoSignup{}, 136, "ScopeNoSignup", "This scope does not allow signup"},
      {err::ScopeNoSignin{}, 137, "ScopeNoSignin", "This scope does not allow signin"},
      {err::NoScopeFound{}, 138, "NoScopeFound", "The scope does not exist"},
      {err::MissingUserOrPass{}, 139, "MissingUserOrPass", "Username or Password was not provided"},
      {err::NoSigninTarget{}, 140, "NoSigninTarget", "No signin target to either SC or DB or NS or KV"},
      {err::InvalidPass{}, 141, "InvalidPass", "The password did not verify"},
      {err::InvalidAuth{}, 142, "InvalidAuth", "There was a problem with authentication"},
      {err::InvalidSignup{}, 143, "InvalidSignup", "There was a problem with signing up"},
      {err::UnknownAuth{}, 144, "UnknownAuth", "Auth was expected to be set but was unknown"},
      {err::MissingTokenHeader{"kid"}, 145, "MissingTokenHeader", "Auth token is missing the 'kid' header"},
      {err::MissingTokenClaim{"exp"}, 146, "MissingTokenClaim", "Auth token is missing the 'exp' claim"},
      {err::TxKeyAlreadyExistsCategory{key::KeyCategory::DatabaseTable}, 147, "TxKeyAlreadyExistsCategory",
       "The key being inserted already exists: DatabaseTable"},
      {err::MissingStorageEngine{}, 148, "MissingStorageEngine", "The db is running without an available storage engine"},
      {err::ExpiredSession{}, 149, "ExpiredSession", "The session has expired"},
      {err::InvalidSessionDuration{}, 150, "InvalidSessionDuration", "The session has an invalid duration"},
      {err::InvalidSessionExpiration{}, 151, "InvalidSessionExpiration", "The session has an invalid expiration"},
      {err::NonComputed{}, 152, "NonComputed", "Found a non-computed value where they are not allowed"},
      {err::IndexExistsHidden{"uniq"}, 153, "IndexExistsHidden",
       "Database index `uniq` already contains this value, held by another record"},
      {err::RecordTooLarge{"room:r1", 174762, 1048576, "NIMBRA_VALUE_BUDGET"}, 154, "RecordTooLarge",
       "The record `room:r1` takes more than 174762 bytes stored or in memory, the most one record may take within the "
       "value budget of 1048576 bytes (NIMBRA_VALUE_BUDGET)"},
      {err::PasshashTooCostly{}, 155, "PasshashTooCostly",
       "The PASSHASH asks for more work (memory times passes) than a new password hash (m=19456, t=2), so no sign-in "
       "would check it"},
      {err::DiffTooLarge{"dd:1", 1048576, "NIMBRA_VALUE_BUDGET"}, 156, "DiffTooLarge",
       "The diff of the record `dd:1` takes more memory than its statement may hold within the value budget of 1048576 "
       "bytes (NIMBRA_VALUE_BUDGET)"},
      {err::ChangeSetTooLarge{262144, 5, 1048576, "NIMBRA_VALUE_BUDGET"}, 157, "ChangeSetTooLarge",
       "The change set at versionstamp 262144 takes more memory than its statement may hold within the value budget "
       "of 1048576 bytes (NIMBRA_VALUE_BUDGET); read past it with SINCE 5 or later"},
  };
  return cases;
}

// Checks number, name and message together for each row. EXPECT is used instead of ASSERT so that
// one wrong row does not hide the ones after it.
TEST(EngineError, EveryBuildableVariantShowsItsExactText) {
  for (const auto& c : text_cases()) {
    // The number comes from the position in the variant list, so an entry inserted or moved there
    // shows up here as a run of rows that are off by the same amount.
    EXPECT_EQ(c.error.index(), c.index) << c.name;
    // The label is the number here, since the name is the very thing that may be wrong.
    EXPECT_EQ(c.error.name(), c.name) << c.index;
    // The comparison is exact, down to trailing blanks and line feeds. The InvalidQuery row, for
    // instance, ends with a space after the caret and then a line feed.
    EXPECT_EQ(c.error.to_string(), c.text) << c.name;
  }
}

// Proves that the table has no gaps. Each number from 0 to 157 must be found either in the table
// or in the value-bearing list, and not in both: 149 rows and 9 listed numbers make up the 158
// variants.
TEST(EngineError, TheTableCoversEveryVariantWithoutAValuePayload) {
  // The payloads holding a Value, Thing or Idiom are tested where the value types exist.
  const std::set<std::size_t> value_bearing = {3, 22, 23, 89, 90, 91, 92, 95, 96};
  // A set, so a variant may have several rows in the table without upsetting the counts below;
  // each count is 0 or 1.
  std::set<std::size_t> seen;
  for (const auto& c : text_cases()) seen.insert(c.index);
  // The loop runs to kVariantCount and not to the size of the table, because a missing row must be
  // noticed and the table cannot report what it lacks.
  for (std::size_t i = 0; i < EngineError::kVariantCount; ++i) {
    // A sum of 0 means that nobody accounts for the variant. If the row for TbNotFound were
    // dropped, number 64 would give 0 + 0 and be reported as untested.
    EXPECT_NE(seen.count(i) + value_bearing.count(i), 0u) << "variant " << i << " untested";
    // A sum of 2 means that a listed variant has also gained a row. Number 22 in both places would
    // give 1 + 1, and its entry in the list would have to go.
    EXPECT_LE(seen.count(i) + value_bearing.count(i), 1u) << i;
  }
}

// Covers the value-bearing variants, which the table leaves out. Their numbers are read from the
// payload type alone, so no Value, Thing or Idiom has to be built. The static_assert in the header
// fixes just the first and the last variant; two neighbours swapped in the middle would pass it
// and fail here.
TEST(EngineError, VariantsKeepTheirFixedNumbers) {
  EXPECT_EQ(detail::kPayloadIndex<err::RetryWithId>, 3u);
  EXPECT_EQ(detail::kPayloadIndex<err::InvalidContent>, 22u);
  EXPECT_EQ(detail::kPayloadIndex<err::InvalidMerge>, 23u);
  EXPECT_EQ(detail::kPayloadIndex<err::IndexExists>, 89u);
  EXPECT_EQ(detail::kPayloadIndex<err::FieldCheck>, 90u);
  EXPECT_EQ(detail::kPayloadIndex<err::FieldValue>, 91u);
  EXPECT_EQ(detail::kPayloadIndex<err::FieldReadonly>, 92u);
  EXPECT_EQ(detail::kPayloadIndex<err::CoerceTo>, 95u);
  EXPECT_EQ(detail::kPayloadIndex<err::ConvertTo>, 96u);
  // Pairs the same value-bearing numbers with their names, and adds some variants from the table.
  // These go through the static variant_name(), which needs a number but no error object.
  const std::pair<std::size_t, std::string_view> names[] = {
      {3, "RetryWithId"}, {22, "InvalidContent"}, {23, "InvalidMerge"}, {89, "IndexExists"},
      {90, "FieldCheck"}, {91, "FieldValue"},     {92, "FieldReadonly"}, {95, "CoerceTo"},
      {96, "ConvertTo"},  {116, "BinaryCodec"},   {152, "NonComputed"}, {153, "IndexExistsHidden"}, {154, "RecordTooLarge"},
      {155, "PasshashTooCostly"}, {156, "DiffTooLarge"}, {157, "ChangeSetTooLarge"},
  };
  for (const auto& [i, name] : names) EXPECT_EQ(EngineError::variant_name(i), name);
  // The number 158 is one past the last variant, and the answer must be an empty view and not a
  // read beyond the names. This also notices a variant appended after ChangeSetTooLarge: the
  // static_assert on 157 would still hold, but 158 would then have a name.
  EXPECT_EQ(EngineError::variant_name(158), "");
}

// Three shapes are told apart: a bare name for no parts, parentheses for unnamed parts, and braces
// with field names for named ones. The payload structs do not show the difference, since ERR_REC1
// and ERR_REC2 are the same macros as ERR_TUP1 and ERR_TUP2. A variant that changed from one shape
// to the other would still compile, and it is the expected text here that would fail.
TEST(EngineError, DebugFormsFollowThePayloadShape) {
  // Strings are quoted and escaped while numbers stand bare. In the Tx row the payload holds a
  // real line feed, and the raw literal expects a backslash and an n in its place. A whole
  // distance keeps its fraction in this form, 3.0, although the message text shows it as 3. In the
  // Utf8Error row the input is the two bytes 97 and 255; the first is valid, so valid_up_to is 1,
  // and the one bad byte gives error_len Some(1).
  const std::pair<EngineError, std::string_view> cases[] = {
      {err::TxFinished{}, "TxFinished"},
      {err::ComputationDepthExceeded{}, "ComputationDepthExceeded"},
      {err::Tx{"a \"b\" \\c\n"}, R"(Tx("a \"b\" \\c\n"))"},
      {err::TryAdd{"a", "b"}, R"(TryAdd("a", "b"))"},
      {err::InvalidTimeout{5}, "InvalidTimeout(5)"},
      {err::ParamPermissions{"x"}, R"(ParamPermissions { name: "x" })"},
      {err::TbNotFound{"person"}, R"(TbNotFound { value: "person" })"},
      {err::UserDbNotFound{"u", "n", "d"}, R"(UserDbNotFound { value: "u", ns: "n", db: "d" })"},
      {err::InvalidField{3, "f"}, R"(InvalidField { line: 3, field: "f" })"},
      {err::DuplicatedMatchRef{1}, "DuplicatedMatchRef { mr: 1 }"},
      {err::InvalidVectorDistance{f64({1.0, 2.5}), f64({3.0}), 3.0}, 
       "InvalidVectorDistance { left: F64([1.0, 2.5]), right: F64([3.0]), dist: 3.0 }"},
      {err::UnsupportedDistance{idx::Distance{idx::Distance::Kind::Hamming}}, "UnsupportedDistance(Hamming)"},
      {err::TxKeyAlreadyExistsCategory{key::KeyCategory::Thing}, "TxKeyAlreadyExistsCategory(Thing)"},
      {err::CorruptedVersionstampInKey{}, "CorruptedVersionstampInKey(invalid versionstamp)"},
      {err::Io{err::IoError::unexpected_eof()}, R"(Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }))"},
      {err::Decode{err::KeyDecodeError{err::KeyDecodeError::InvalidUtf8{}}}, "Decode(InvalidUtf8)"},
      {err::Revision{err::RevisionError{err::RevisionError::Io{5}}}, "Revision(Io(5))"},
      {err::BinaryCodec{err::BinaryCodecError{err::BinaryCodecError::InvalidBoolEncoding{2}}},
       "BinaryCodec(InvalidBoolEncoding(2))"},
      {err::BinaryCodec{err::BinaryCodecError::custom("Invalid u32 4294967296: you may have a version disagreement?")},
       R"(BinaryCodec(Custom("Invalid u32 4294967296: you may have a version disagreement?")))"},
      {err::Utf8Error{*err::FromUtf8Error::check("a\xff")},
       "Utf8Error(FromUtf8Error { bytes: [97, 255], error: Utf8Error { valid_up_to: 1, error_len: Some(1) } })"},
      {err::IamError{err::AccessError::not_allowed("anonymous", "process", "query")},
       R"(IamError(NotAllowed { actor: "anonymous", action: "process", resource: "query" }))"},
      {err::InvalidQuery{err::RenderedError{"msg", {}}}, R"(InvalidQuery(RenderedError { text: "msg", snippets: [] }))"},
  };
  for (const auto& [error, debug] : cases) EXPECT_EQ(error.debug(), debug) << error.name();
}

// The same payloads as in the compact form, laid out. Each part ends with a comma, the last one
// included, and each closing bracket returns to the indentation of the line that opened it.
TEST(EngineError, MultiLineDebugPutsEachPartOnItsOwnLine) {
  // The indentation is four spaces times the depth. In the last row, source stands at depth 4,
  // inside InvalidQuery, RenderedError, snippets and Snippet, and so has 16 spaces; line, one
  // level further down inside Location, has 20. A list with elements is opened up even when they
  // are plain numbers, as with the bytes 97 and 255.
  const std::pair<EngineError, std::string_view> cases[] = {
      // No payload: the name alone, as in the compact form.
      {err::ComputationDepthExceeded{}, "ComputationDepthExceeded"},
      {err::TryAdd{"a", "b"}, "TryAdd(\n    \"a\",\n    \"b\",\n)"},
      {err::ParamPermissions{"x"}, "ParamPermissions {\n    name: \"x\",\n}"},
      {err::UserDbNotFound{"u", "n", "d"}, "UserDbNotFound {\n    value: \"u\",\n    ns: \"n\",\n    db: \"d\",\n}"},
      // A quoted line feed stays escaped; only the layout adds lines.
      {err::Tx{"a\nb"}, "Tx(\n    \"a\\nb\",\n)"},
      // Nested errors of other components are laid out too, one level deeper.
      {err::Io{err::IoError::unexpected_eof()},
       "Io(\n    Error {\n        kind: UnexpectedEof,\n        message: \"failed to fill whole buffer\",\n    },\n)"},
      {err::Decode{err::KeyDecodeError{err::KeyDecodeError::InvalidUtf8{}}}, "Decode(\n    InvalidUtf8,\n)"},
      {err::Utf8Error{*err::FromUtf8Error::check("a\xff")},
       "Utf8Error(\n"
       "    FromUtf8Error {\n"
       "        bytes: [\n"
       "            97,\n"
       "            255,\n"
       "        ],\n"
       "        error: Utf8Error {\n"
       "            valid_up_to: 1,\n"
       "            error_len: Some(\n"
       "                1,\n"
       "            ),\n"
       "        },\n"
       "    },\n"
       ")"},
      {err::IamError{err::AccessError::not_allowed("anonymous", "process", "query")},
       "IamError(\n    NotAllowed {\n        actor: \"anonymous\",\n        action: \"process\",\n        resource: "
       "\"query\",\n    },\n)"},
      // An empty list stays [] and the fixed versionstamp text stays one line.
      {err::InvalidQuery{err::RenderedError{"msg", {}}},
       "InvalidQuery(\n    RenderedError {\n        text: \"msg\",\n        snippets: [],\n    },\n)"},
      {err::CorruptedVersionstampInKey{}, "CorruptedVersionstampInKey(\n    invalid versionstamp,\n)"},
      {err::InvalidQuery{err::RenderedError{"msg", {{"(a", err::Truncation::Both, {2, 60}, 10, 1, "closed"}}}},
       "InvalidQuery(\n"
       "    RenderedError {\n"
       "        text: \"msg\",\n"
       "        snippets: [\n"
       "            Snippet {\n"
       "                source: \"(a\",\n"
       "                truncation: Both,\n"
       "                location: Location {\n"
       "                    line: 2,\n"
       "                    column: 60,\n"
       "                },\n"
       "                offset: 10,\n"
       "                length: 1,\n"
       "                explain: Some(\n"
       "                    \"closed\",\n"
       "                ),\n"
       "            },\n"
       "        ],\n"
       "    },\n"
       ")"},
  };
  for (const auto& [error, debug] : cases) EXPECT_EQ(debug_multi_line(error), debug) << error.name();
}

// Guards against layout state that outlives a call. If debug_multi_line() left its layout switched
// on, the next compact form would come out over several lines. The error has a nested payload, so
// the inner error's form is covered too.
TEST(EngineError, CompactDebugIsUnchangedAroundAMultiLineOne) {
  const EngineError e = err::Io{err::IoError::unexpected_eof()};
  // Taken before the multi-line call so that there is something to compare with afterwards.
  const std::string before = e.debug();
  (void)debug_multi_line(e);
  EXPECT_EQ(e.debug(), before);
  // The comparison above would also pass if both forms were wrong in the same way, so the first
  // one is checked against its literal text as well.
  EXPECT_EQ(before, R"(Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }))");
}

// Uses two snippets, one with its optional parts left at their defaults and one with all of them
// set, so that None, Some(...) and the separator between list elements all appear in one text.
TEST(EngineError, ParseErrorDebugNestsEverySnippet) {
  // This is a copy of its own, so adding a snippet does not disturb the other users of the sample.
  auto rendered = sample_parse_error();
  // The initializer is positional: source, truncation, location, offset, length, explanation.
  // Offset 10 lies beyond the two characters of the source, and the caret is placed by the offset
  // all the same: one space, 10 for the offset and 3 for the leading dots put 14 spaces between
  // the bar and the caret.
  rendered.snippets.push_back({"(a", err::Truncation::Both, {2, 60}, 10, 1, "expected this delimiter to be closed"});
  // The payload is copied from rendered and not moved, because its second snippet is still read
  // further down.
  EXPECT_EQ(EngineError(err::InvalidQuery{rendered}).debug(),
            "InvalidQuery(RenderedError { text: \"Failed to parse query at line 1 column 13 expected X\", snippets: "
            "[Snippet { source: \"SELECT name FORM person\", truncation: None, location: Location { line: 1, column: "
            "13 }, offset: 12, length: 1, explain: None }, Snippet { source: \"(a\", truncation: Both, location: "
            "Location { line: 2, column: 60 }, offset: 10, length: 1, explain: Some(\"expected this delimiter to be "
            "closed\") }] })");
  // A cut line gets dots on both sides and the caret moves right by three.
  EXPECT_EQ(rendered.snippets[1].to_string(),
            "  |\n2 | ...(a...\n  |              ^ expected this delimiter to be closed");
}

// The message is shown as a quoted string with escapes, unlike most variants, which insert their
// text as it stands. Unprintable characters and bytes that are not valid UTF-8 must stay visible
// without breaking the line.
TEST(EngineError, InvalidRegexQuotesItsMessage) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"(a"b\c)", R"(Invalid regular expression: "a\"b\\c")"},
      {"tab\there\nnl\rcr", R"(Invalid regular expression: "tab\there\nnl\rcr")"},
      {std::string_view("nul\0x", 5), R"(Invalid regular expression: "nul\0x")"},
      {"bell\x07", R"(Invalid regular expression: "bell\u{7}")"},
      {"it's caf\xc3\xa9", "Invalid regular expression: \"it's caf\xc3\xa9\""},
      {"zw\xe2\x80\x8bsp", R"(Invalid regular expression: "zw\u{200b}sp")"},
      {"bad\xff", R"(Invalid regular expression: "bad\xff")"},
  };
  for (const auto& [message, text] : cases) {
    // Building the string from the view keeps its full length, so the NUL in the middle and the x
    // after it both reach the payload.
    EXPECT_EQ(EngineError(err::InvalidRegex{std::string(message)}).to_string(), text);
  }
}

// Fixes how a distance is written in the message: the fewest digits that still identify the
// double, no exponent however large or small it is, and no fraction for a whole number.
TEST(EngineError, DistanceIsTheShortestDecimalWithoutExponent) {
  // Both vectors are empty, so the distance is the one part of the message that varies between
  // rows.
  const auto text = [](double d) {
    return EngineError(err::InvalidVectorDistance{f64({}), f64({}), d}).to_string();
  };
  const std::string prefix = "Unable to compute distance.The calculated result is not a valid number: ";
  const std::string suffix = ". Vectors: F64([]) - F64([])";
  // The value 0.1 must not show the digits of its inexact binary form. 1e20 is written out as a 1
  // with 20 zeros, and 1e-7 with six zeros after the point before the 1. NaN and the infinities
  // have fixed words, with a sign for the negative one.
  const std::pair<double, std::string_view> cases[] = {
      {3.0, "3"},
      {0.25, "0.25"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1e20, "100000000000000000000"},
      {1e-7, "0.0000001"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  // Compares the whole message, so a number that spilled extra characters into the surrounding
  // sentence would fail as well.
  for (const auto& [d, shown] : cases) EXPECT_EQ(text(d), prefix + std::string(shown) + suffix) << shown;
}

// A variant that wraps an error of another component shows its own sentence followed by the inner
// error's text. The rows therefore vary the inner error under the same few variants, to reach
// inner texts that the main table does not.
TEST(EngineError, InnerErrorsShowTheirOwnTexts) {
  // The access error leaves actor, action and resource out of its message, although its debug form
  // shows all three. Two rows that look alike differ on purpose: KeyDecodeError::UnexpectedEof has
  // a fixed text, while KeyDecodeError::message() passes its own through. In the Utf8Error row, e2
  // opens a three-byte sequence of which two bytes are present, so it counts as incomplete from
  // index 2 and not as invalid.
  const std::pair<EngineError, std::string_view> cases[] = {
      {err::Decode{err::KeyDecodeError{err::KeyDecodeError::DeserializeAnyUnsupported{}}},
       "Key decoding error: ranqel is not a self-describing format"},
      {err::Decode{err::KeyDecodeError{err::KeyDecodeError::UnexpectedEof{}}},
       "Key decoding error: Encountered unexpected EOF when deserializing UTF8"},
      {err::Decode{err::KeyDecodeError{err::KeyDecodeError::InvalidUtf8{}}},
       "Key decoding error: Attempted to deserialize invalid UTF8"},
      {err::Decode{err::KeyDecodeError::message("unexpected EOF")}, "Key decoding error: unexpected EOF"},
      {err::Encode{err::KeyEncodeError::io(err::IoError::unexpected_eof())},
       "Key encoding error: failed to fill whole buffer"},
      {err::Revision{err::RevisionError{err::RevisionError::Io{5}}}, "Versioned error: An IO error occured: 5"},
      {err::Revision{err::RevisionError::serialize("x")}, "Versioned error: A serialization error occured: x"},
      {err::Revision{err::RevisionError{err::RevisionError::Conversion{"y"}}},
       "Versioned error: A user generated conversion error occured: y"},
      {err::IamError{err::AccessError::not_allowed("anonymous", "compute", "value")},
       "IAM error: Not enough permissions to perform this action"},
      {err::Utf8Error{*err::FromUtf8Error::check("ab\xe2\x82")},
       "Utf8 error: incomplete utf-8 byte sequence from index 2"},
      {err::FstError{err::FstFailure::io(err::IoError::custom(err::IoErrorKind::Other, "disk"))}, "FstError error: disk"},
  };
  // Labelled with the debug form, because several rows share a variant and its name alone would
  // not tell which one failed.
  for (const auto& [error, text] : cases) EXPECT_EQ(error.to_string(), text) << error.debug();
  // Valid input gives an empty optional. The tables dereference the result of check() without
  // testing it, which is allowed just because their byte strings are malformed; a valid string
  // there would be undefined behaviour.
  EXPECT_FALSE(err::FromUtf8Error::check("valid \xc3\xa9").has_value());
}

// The wording of a system error differs between platforms, so the expected texts are put together
// from the message the error itself carries and not written out.
TEST(EngineError, OsFailuresCarryTheSystemDescription) {
  const auto io = err::IoError::from_errno(ENOENT);
  EXPECT_EQ(io.kind, err::IoErrorKind::NotFound);
  // Needed because the comparisons below reuse this message on both sides and would also pass if
  // it were empty.
  EXPECT_FALSE(io.message.empty());
  EXPECT_EQ(EngineError(err::Io{io}).to_string(), "I/O error: " + io.message);
  // An error made from a system code has its own debug form, Os with the code in it, where errors
  // made with custom() or unexpected_eof() show as Error without one.
  EXPECT_EQ(io.debug(), "Os { code: " + std::to_string(ENOENT) + ", kind: NotFound, message: \"" + io.message + "\" }");
}

// Walks one payload through copy, move and the assignments in sequence; later steps depend on the
// state that earlier ones leave in b. Since an error owns its payload through a raw pointer, two
// errors sharing one pointer would be a double delete, so a copy must have a payload of its own.
TEST(EngineError, CopiesCompareEqualAndMovesLeaveIgnore) {
  EngineError a = err::TbNotFound{"person"};
  EngineError b = a;
  EXPECT_EQ(a, b);
  // Equality needs both the variant and the payload to match. This line keeps the variant and
  // changes the text; the next keeps the text and changes the variant.
  EXPECT_NE(a, EngineError(err::TbNotFound{"other"}));
  EXPECT_NE(a, EngineError(err::DbNotFound{"person"}));
  // Payloads without parts are not allocated, so both pointers are null here and the comparison
  // has to succeed without following them.
  EXPECT_EQ(EngineError(err::TxFinished{}), EngineError(err::TxFinished{}));
  // Equal errors may hold distinct but equal vectors; NaN equals itself in an error.
  EXPECT_EQ(EngineError(err::InvalidVectorDistance{f64({1}), f64({2}), std::nan("")}),
            EngineError(err::InvalidVectorDistance{f64({1}), f64({2}), std::nan("")}));

  // The move takes over the pointer and sets the source to number 0 with no payload. That is a
  // valid state because variant 0, Ignore, has no parts and so expects a null pointer; a variant
  // with parts at number 0 would break this.
  EngineError moved = std::move(b);
  EXPECT_EQ(moved, a);
  EXPECT_TRUE(b.is<err::Ignore>());  // NOLINT: the moved-from state is part of the contract
  // Copy assignment into a moved-from error, which has no payload to release and must get a new
  // one.
  b = moved;
  EXPECT_EQ(b, a);
  // The opposite direction: b gives up an allocated payload for a variant without parts, and the
  // one after this goes back again. Together they cover both changes between a null and an
  // allocated payload.
  b = EngineError(err::NsEmpty{});
  EXPECT_EQ(b.to_string(), "Specify a namespace to use");
  b = a;
  // Both sides are the same object, so an assignment that released the old payload before copying
  // the new one would copy from freed memory.
  b = b;  // NOLINT: self-assignment keeps the payload
  EXPECT_EQ(b, a);
}

// Covers both ways to a payload, the is<P>() question and the get_if<P>() pointer, which is null
// for any type but the one held.
TEST(EngineError, PayloadIsReachableByType) {
  EngineError e = err::InvalidField{3, "age"};
  // ASSERT stops the test here, because the checks that follow make sense only for this variant.
  ASSERT_TRUE(e.is<err::InvalidField>());
  EXPECT_EQ(e.kind(), EngineErrorKind::InvalidField);
  EXPECT_EQ(static_cast<int>(EngineErrorKind::BinaryCodec), 116);
  // InvalidSplit also holds a line and a field, so the two payloads look alike in memory. They are
  // told apart by the variant number alone, which is what makes the cast inside get_if() valid.
  EXPECT_FALSE(e.is<err::InvalidSplit>());
  EXPECT_EQ(e.get_if<err::InvalidSplit>(), nullptr);
  // Has to be an ASSERT, since the next lines dereference the pointer.
  ASSERT_NE(e.get_if<err::InvalidField>(), nullptr);
  EXPECT_EQ(e.get_if<err::InvalidField>()->line, 3u);
  // The error is not const, so get_if() returns a writable pointer into the payload the error
  // owns. The debug text afterwards shows the new field, which proves that the write did not land
  // in a copy.
  e.get_if<err::InvalidField>()->field = "name";
  EXPECT_EQ(e.debug(), R"(InvalidField { line: 3, field: "name" })");
  // Const, to pick the read-only overload. Break has no parts and its stored pointer is null, so
  // get_if() must hand out the shared instance instead; returning the stored pointer would look
  // the same as "not this variant".
  const EngineError unit = err::Break{};
  EXPECT_NE(unit.get_if<err::Break>(), nullptr);
  EXPECT_EQ(unit.get_if<err::Continue>(), nullptr);
}

// Covers the helpers that turn failures from outside the engine into its own variants. Each result
// is checked as a value or by its type, and then by the message a caller would read.
TEST(Conversions, OutsideFailuresBecomeTheirEngineErrors) {
  // The text passes through unchanged, including its trailing colon and space, which must also
  // survive at the end of the message.
  EXPECT_EQ(err::storage_failure("Resource busy: "), EngineError(err::Tx{"Resource busy: "}));
  EXPECT_EQ(err::storage_failure("Resource busy: ").to_string(),
            "There was a problem with a datastore transaction: Resource busy: ");
  // Takes no argument, so whatever went wrong with the token, the error holds no detail and the
  // message stays general.
  EXPECT_EQ(err::token_failure(), EngineError(err::InvalidAuth{}));
  EXPECT_EQ(err::token_failure().to_string(), "There was a problem with authentication");
  // The helper stores the text as it is. The quotes appear when the message is built, and this
  // text has nothing in it to escape.
  const auto regex = err::regex_failure("regex parse error: unclosed group");
  EXPECT_EQ(regex, EngineError(err::InvalidRegex{"regex parse error: unclosed group"}));
  EXPECT_EQ(regex.to_string(), "Invalid regular expression: \"regex parse error: unclosed group\"");
  const auto channel = err::channel_send_failure();
  // Stops the test if the variant is wrong, since get_if() would then return null and the next
  // line would dereference it.
  ASSERT_TRUE(channel.is<err::Channel>());
  // The stored text is the bare phrase "sending into a closed channel", 29 characters long; the
  // sentence around it belongs to the variant and is added by to_string().
  EXPECT_EQ(channel.get_if<err::Channel>()->text.size(), 29u);
  EXPECT_EQ(channel.to_string(), "There was an error processing a value in parallel: sending into a closed channel");
}

}  // namespace engine_err_engine_error_test
}  // namespace tolvane
