/*
 * Gives EngineError its copying, comparing, destroying and printing, for a value kept as a variant
 * number and an untyped pointer to its payload. The variant lists in two .def files are included
 * several times under different macros, each time making functions, a table or the cases of a
 * switch, all tied together by the number. Messages and debug forms both start from collect, which
 * turns a payload into labelled parts; a message then cuts long quoted values and fills a
 * template. Number and pointer have to change together, as the number alone tells the pointer's
 * type.
 */
#include "engine/err/engine_error.h"

#include <array>
#include <bit>
#include <ostream>

#include "engine/err/engine_error_debug.h"
#include "engine/err/quoted_value.h"
#include "engine/err/render.h"
#include "engine/util/debug_builder.h"
#include "engine/util/debug_layout.h"

namespace tolvane {
namespace {

using err::render::Field;
using err::render::Fields;
using err::render::Shape;
using err::render::debug_of;
using err::render::display_of;

// Display and debug forms of the payload part types beyond the plain ones: a held value of a
// higher layer shows itself through the table it was made with.
std::string display_of(const err::Held& h) { return h.display(); }
// Held has a debug() too, so it also meets the constraint of the templates below; being no
// template, this pair wins the tie, and a held value shows itself through display() rather than
// to_string().
std::string debug_of(const err::Held& h) { return h.debug(); }
// Takes part types with a debug() member, such as another component's error. The constraint tests
// debug() alone, so such a type needs a to_string() as well. Other part types have to be covered
// by the overloads brought in from err::render.
template <class E>
  requires requires(const E& e) { e.debug(); }
std::string display_of(const E& e) {
  return e.to_string();
}
template <class E>
  requires requires(const E& e) { e.debug(); }
std::string debug_of(const E& e) {
  return e.debug();
}

// Expands inside a collect function, where `p` is the payload and `f` the list. Both forms are
// rendered at once, whichever is wanted later. It has to stay defined until the .def include
// below, because the macros that name it are expanded only there.
#define ERR_PART(label, member) f.push_back(Field{label, display_of(p.member), debug_of(p.member)})

// collect(payload, fields): each part of the payload in declared order.
#define ERR_UNIT(N) \
  [[maybe_unused]] void collect(const err::N&, Fields&) {}
// Tuple parts are labelled by position, whatever the member is called: the `text` of Tx becomes
// "0", which is what {0} in its message asks for. The type arguments are not used here.
#define ERR_TUP1(N, T0, m0) \
  void collect(const err::N& p, Fields& f) { ERR_PART("0", m0); }
#define ERR_TUP2(N, T0, m0, T1, m1)           \
  void collect(const err::N& p, Fields& f) { \
    ERR_PART("0", m0);                        \
    ERR_PART("1", m1);                        \
  }
// Record parts are labelled with the member's own name through #f0, so a renamed member needs the
// same change in its message template and in its row of kQuotedParts, if it has one.
#define ERR_REC1(N, T0, f0) \
  void collect(const err::N& p, Fields& f) { ERR_PART(#f0, f0); }
#define ERR_REC2(N, T0, f0, T1, f1)           \
  void collect(const err::N& p, Fields& f) { \
    ERR_PART(#f0, f0);                        \
    ERR_PART(#f1, f1);                        \
  }
#define ERR_REC3(N, T0, f0, T1, f1, T2, f2)   \
  void collect(const err::N& p, Fields& f) { \
    ERR_PART(#f0, f0);                        \
    ERR_PART(#f1, f1);                        \
    ERR_PART(#f2, f2);                        \
  }
#define ERR_REC4(N, T0, f0, T1, f1, T2, f2, T3, f3) \
  void collect(const err::N& p, Fields& f) {       \
    ERR_PART(#f0, f0);                              \
    ERR_PART(#f1, f1);                              \
    ERR_PART(#f2, f2);                              \
    ERR_PART(#f3, f3);                              \
  }
#include "engine/err/engine_error_variants.def"
#undef ERR_PART

#define ERR_CASE(N) std::string_view(#N),
// Indexed by variant number, so the list has to be in the order of detail::kPayloadIndex. The
// compiler refuses too many names, but too few would leave empty views at the end, and a wrong
// order would compile.
constexpr std::array<std::string_view, EngineError::kVariantCount> kNames = {
#include "engine/err/engine_error_each.def"
};
#undef ERR_CASE

#define ERR_UNIT(N) Shape::Unit,
#define ERR_TUP1(N, ...) Shape::Tuple,
#define ERR_TUP2(N, ...) Shape::Tuple,
#define ERR_REC1(N, ...) Shape::Record,
#define ERR_REC2(N, ...) Shape::Record,
#define ERR_REC3(N, ...) Shape::Record,
#define ERR_REC4(N, ...) Shape::Record,
// Runs parallel to kNames and kTexts though it is built from the other .def file, so a new variant
// has to take the same place in both lists and in kTexts. For number 8 the three give Tx, Tuple
// and the message about a datastore transaction.
constexpr std::array<Shape, EngineError::kVariantCount> kShapes = {
#include "engine/err/engine_error_variants.def"
};

// The message of each variant; {name} takes the part's display form, {name:?} its debug form.
constexpr std::array<std::string_view, EngineError::kVariantCount> kTexts = {
    "Conditional clause is not truthy",  // 0 Ignore
    "Break statement has been reached",  // 1 Break
    "Continue statement has been reached",  // 2 Continue
    "This document should be retried with a new ID",  // 3 RetryWithId
    "The database encountered unreachable logic: {0}",  // 4 Unreachable
    "{0}",  // 5 Deprecated
    "An error occurred: {0}",  // 6 Thrown
    "There was a problem with the underlying datastore: {0}",  // 7 Ds
    "There was a problem with a datastore transaction: {0}",  // 8 Tx
    "There was an error when starting a new datastore transaction",  // 9 TxFailure
    "Couldn't update a finished transaction",  // 10 TxFinished
    "Couldn't write to a read only transaction",  // 11 TxReadonly
    "Value being checked was not correct",  // 12 TxConditionNotMet
    "The key being inserted already exists",  // 13 TxKeyAlreadyExists
    "Record id or key is too large",  // 14 TxKeyTooLarge
    "Record or value is too large",  // 15 TxValueTooLarge
    "Transaction is too large",  // 16 TxTooLarge
    "Specify a namespace to use",  // 17 NsEmpty
    "Specify a database to use",  // 18 DbEmpty
    "Specify some SQL code to execute",  // 19 QueryEmpty
    "The SQL query was not parsed fully",  // 20 QueryRemaining
    "Parse error: {0}",  // 21 InvalidQuery
    "Can not use {value} in a CONTENT clause",  // 22 InvalidContent
    "Can not use {value} in a MERGE clause",  // 23 InvalidMerge
    "The JSON Patch contains invalid operations. {message}",  // 24 InvalidPatch
    "Given test operation failed for JSON Patch. Expected `{expected}`, but got `{got}` instead.",  // 25 PatchTest
    "Remote HTTP request functions are not enabled",  // 26 HttpDisabled
    "'{name}' is a protected variable and cannot be set",  // 27 InvalidParam
    "Found '{field}' in SELECT clause on line {line}, but field is not an aggregate function, and is not present in GROUP BY expression",  // 28 InvalidField
    "Found '{field}' in SPLIT ON clause on line {line}, but field is not present in SELECT expression",  // 29 InvalidSplit
    "Found '{field}' in ORDER BY clause on line {line}, but field is not present in SELECT expression",  // 30 InvalidOrder
    "Found '{field}' in GROUP BY clause on line {line}, but field is not present in SELECT expression",  // 31 InvalidGroup
    "Found {value} but the LIMIT clause must evaluate to a positive integer",  // 32 InvalidLimit
    "Found {value} but the START clause must evaluate to a positive integer",  // 33 InvalidStart
    "Problem with embedded script function. {message}",  // 34 InvalidScript
    "Problem with machine learning computation. {message}",  // 35 InvalidModel
    "There was a problem running the {name}() function. {message}",  // 36 InvalidFunction
    "Incorrect arguments for function {name}(). {message}",  // 37 InvalidArguments
    "The URL `{0}` is invalid",  // 38 InvalidUrl
    "Incorrect vector dimension ({current}). Expected a vector of {expected} dimension.",  // 39 InvalidVectorDimension
    "Unable to compute distance.The calculated result is not a valid number: {dist}. Vectors: {left:?} - {right:?}",  // 40 InvalidVectorDistance
    "The vector element ({current}) is not a number.",  // 41 InvalidVectorType
    "The value cannot be converted to a vector: {0}",  // 42 InvalidVectorValue
    "Invalid regular expression: {0:?}",  // 43 InvalidRegex
    "Invalid timeout: {0} seconds",  // 44 InvalidTimeout
    "The query was not executed because it exceeded the timeout",  // 45 QueryTimedout
    "The query was not executed due to a cancelled transaction",  // 46 QueryCancelled
    "The query was not executed due to a failed transaction",  // 47 QueryNotExecuted
    "The query was not executed due to a failed transaction. {message}",  // 48 QueryNotExecutedDetail
    "You don't have permission to change to the {ns} namespace",  // 49 NsNotAllowed
    "You don't have permission to change to the {db} database",  // 50 DbNotAllowed
    "The namespace '{value}' does not exist",  // 51 NsNotFound
    "The namespace token '{value}' does not exist",  // 52 NtNotFound
    "The namespace login '{value}' does not exist",  // 53 NlNotFound
    "The database '{value}' does not exist",  // 54 DbNotFound
    "The database token '{value}' does not exist",  // 55 DtNotFound
    "The database login '{value}' does not exist",  // 56 DlNotFound
    "The function 'fn::{value}' does not exist",  // 57 FcNotFound
    "The model 'ml::{value}' does not exist",  // 58 MlNotFound
    "The scope '{value}' does not exist",  // 59 ScNotFound
    "The node '{value}' already exists",  // 60 ClAlreadyExists
    "The node '{value}' does not exist",  // 61 NdNotFound
    "The scope token '{value}' does not exist",  // 62 StNotFound
    "The param '${value}' does not exist",  // 63 PaNotFound
    "The table '{value}' does not exist",  // 64 TbNotFound
    "The live query '{value}' does not exist",  // 65 LvNotFound
    "The cluster live query '{value}' does not exist",  // 66 LqNotFound
    "The analyzer '{value}' does not exist",  // 67 AzNotFound
    "The index '{value}' does not exist",  // 68 IxNotFound
    "Unsupported distance: {0}",  // 69 UnsupportedDistance
    "The root user '{value}' does not exist",  // 70 UserRootNotFound
    "The user '{value}' does not exist in the namespace '{ns}'",  // 71 UserNsNotFound
    "The user '{value}' does not exist in the database '{db}'",  // 72 UserDbNotFound
    "Unable to perform the realtime query",  // 73 RealtimeDisabled
    "Reached excessive computation depth due to functions, subqueries, or futures",  // 74 ComputationDepthExceeded
    "Can not execute statement using value '{value}'",  // 75 InvalidStatementTarget
    "Can not execute CREATE statement using value '{value}'",  // 76 CreateStatement
    "Can not execute UPDATE statement using value '{value}'",  // 77 UpdateStatement
    "Can not execute RELATE statement using value '{value}'",  // 78 RelateStatement
    "Can not execute DELETE statement using value '{value}'",  // 79 DeleteStatement
    "Can not execute INSERT statement using value '{value}'",  // 80 InsertStatement
    "Can not execute LIVE statement using value '{value}'",  // 81 LiveStatement
    "Can not execute KILL statement using id '{value}'",  // 82 KillStatement
    "Expected a single result output when using the ONLY keyword",  // 83 SingleOnlyOutput
    "You don't have permission to run this query on the `{table}` table",  // 84 TablePermissions
    "You don't have permission to view the ${name} parameter",  // 85 ParamPermissions
    "You don't have permission to run the fn::{name} function",  // 86 FunctionPermissions
    "Unable to write to the `{table}` table while setup as a view",  // 87 TableIsView
    "Database record `{thing}` already exists",  // 88 RecordExists
    "Database index `{index}` already contains {value}, with record `{thing}`",  // 89 IndexExists
    "Found {value} for field `{field}`, with record `{thing}`, but expected a {check}",  // 90 FieldCheck
    "Found {value} for field `{field}`, with record `{thing}`, but field must conform to: {check}",  // 91 FieldValue
    "Found changed value for field `{field}`, with record `{thing}`, but field is readonly",  // 92 FieldReadonly
    "Found {value} for the id field, but a specific record has been specified",  // 93 IdMismatch
    "Found {value} for the Record ID but this is not a valid id",  // 94 IdInvalid
    "Expected a {into} but found {from}",  // 95 CoerceTo
    "Expected a {into} but cannot convert {from} into a {into}",  // 96 ConvertTo
    "Expected a {kind} but the array had {size} items",  // 97 LengthInvalid
    "Cannot perform addition with '{0}' and '{1}'",  // 98 TryAdd
    "Cannot perform subtraction with '{0}' and '{1}'",  // 99 TrySub
    "Cannot perform multiplication with '{0}' and '{1}'",  // 100 TryMul
    "Cannot perform division with '{0}' and '{1}'",  // 101 TryDiv
    "Cannot perform remainder with '{0}' and '{1}'",  // 102 TryRem
    "Cannot raise the value '{0}' with '{1}'",  // 103 TryPow
    "Cannot negate the value '{0}'",  // 104 TryNeg
    "Cannot convert from '{0}' to '{1}'",  // 105 TryFrom
    "There was an error processing a remote HTTP request: {0}",  // 106 Http
    "There was an error processing a value in parallel: {0}",  // 107 Channel
    "I/O error: {0}",  // 108 Io
    "Key encoding error: {0}",  // 109 Encode
    "Key decoding error: {0}",  // 110 Decode
    "Versioned error: {0}",  // 111 Revision
    "Index is corrupted: {0}",  // 112 CorruptedIndex
    "There was no suitable index supporting the expression '{value}'",  // 113 NoIndexFoundForMatch
    "A value can't be analyzed: {0}",  // 114 AnalyzerError
    "A value can't be highlighted: {0}",  // 115 HighlightError
    "Bincode error: {0}",  // 116 BinaryCodec
    "FstError error: {0}",  // 117 FstError
    "Utf8 error: {0}",  // 118 Utf8Error
    "Object Store error: {0}",  // 119 ObsError
    "There was an error with model computation: {0}",  // 120 ModelComputation
    "Feature not yet implemented: {feature}",  // 121 FeatureNotYetImplemented
    "Duplicated Match reference: {mr}",  // 122 DuplicatedMatchRef
    "Timestamp arithmetic error: {0}",  // 123 TimestampOverflow
    "Internal database error: {0}",  // 124 Internal
    "Unimplemented functionality: {0}",  // 125 Unimplemented
    "Versionstamp in key is corrupted: {0}",  // 126 CorruptedVersionstampInKey
    "Invalid level '{0}'",  // 127 InvalidLevel
    "IAM error: {0}",  // 128 IamError
    "Scripting functions are not allowed",  // 129 ScriptingNotAllowed
    "Function '{0}' is not allowed to be executed",  // 130 FunctionNotAllowed
    "Access to network target '{0}' is not allowed",  // 131 NetTargetNotAllowed
    "There was an error creating the token",  // 132 TokenMakingFailed
    "No record was returned",  // 133 NoRecordFound
    "The signup query failed",  // 134 SignupQueryFailed
    "The signin query failed",  // 135 SigninQueryFailed
    "This scope does not allow signup",  // 136 ScopeNoSignup
    "This scope does not allow signin",  // 137 ScopeNoSignin
    "The scope does not exist",  // 138 NoScopeFound
    "Username or Password was not provided",  // 139 MissingUserOrPass
    "No signin target to either SC or DB or NS or KV",  // 140 NoSigninTarget
    "The password did not verify",  // 141 InvalidPass
    "There was a problem with authentication",  // 142 InvalidAuth
    "There was a problem with signing up",  // 143 InvalidSignup
    "Auth was expected to be set but was unknown",  // 144 UnknownAuth
    "Auth token is missing the '{0}' header",  // 145 MissingTokenHeader
    "Auth token is missing the '{0}' claim",  // 146 MissingTokenClaim
    "The key being inserted already exists: {0}",  // 147 TxKeyAlreadyExistsCategory
    "The db is running without an available storage engine",  // 148 MissingStorageEngine
    "The session has expired",  // 149 ExpiredSession
    "The session has an invalid duration",  // 150 InvalidSessionDuration
    "The session has an invalid expiration",  // 151 InvalidSessionExpiration
    "Found a non-computed value where they are not allowed",  // 152 NonComputed
    "Database index `{index}` already contains this value, held by another record",  // 153 IndexExistsHidden
    "The record `{thing}` takes more than {limit} bytes stored or in memory, the most one record may take within "
    "the value budget of {budget} bytes ({setting})",  // 154 RecordTooLarge
    "The PASSHASH asks for more work (memory times passes) than a new password hash (m=19456, t=2), so no sign-in "
    "would check it",  // 155 PasshashTooCostly
    "The diff of the record `{thing}` takes more memory than its statement may hold within the value budget of "
    "{budget} bytes ({setting})",  // 156 DiffTooLarge
    "The change set at versionstamp {versionstamp} takes more memory than its statement may hold within the value "
    "budget of {budget} bytes ({setting}); read past it with SINCE {since} or later",  // 157 ChangeSetTooLarge
};

// The operations on a held payload, by variant number. Payloads without parts are never
// allocated, so their cases only need the type.

template <class P>
const P& payload_as(const void* p) {
  // A payload without parts is stored as a null pointer, which must not be dereferenced; the
  // shared constant kUnitPayload is used in its place. The choice is made by type, with no test at
  // run time.
  if constexpr (std::is_empty_v<P>) return detail::kUnitPayload<P>;
  else return *static_cast<const P*>(p);
}

// Copies the payload as the type its number names and hands ownership to the caller, who has to
// free it through destroy_payload with the same number. A payload without parts gives null, which
// the other operations expect.
void* clone_payload(std::size_t index, const void* p) {
  switch (index) {
// One case per variant. The label comes from kPayloadIndex, so the switch does not depend on the
// order of the .def file, unlike the tables above.
#define ERR_CASE(N)                                      \
  case detail::kPayloadIndex<err::N>:                    \
    if constexpr (std::is_empty_v<err::N>) return nullptr; \
    else return new err::N(payload_as<err::N>(p));
#include "engine/err/engine_error_each.def"
#undef ERR_CASE
  }
  return nullptr;
}

// A void pointer cannot be deleted as it stands: the number restores the type, so the right
// destructor runs. A number that does not belong to the pointer would destroy the object as
// something else. Null is harmless, since delete ignores it.
void destroy_payload(std::size_t index, void* p) {
  switch (index) {
#define ERR_CASE(N)                   \
  case detail::kPayloadIndex<err::N>: \
    if constexpr (!std::is_empty_v<err::N>) delete static_cast<err::N*>(p); \
    return;
#include "engine/err/engine_error_each.def"
#undef ERR_CASE
  }
}

// Both pointers have to hold the type of `index`, so the caller compares the numbers first. Two
// payloads without parts both resolve to the same kUnitPayload and are compared by that type's own
// ==.
bool equal_payloads(std::size_t index, const void* a, const void* b) {
  switch (index) {
#define ERR_CASE(N)                   \
  case detail::kPayloadIndex<err::N>: \
    return payload_as<err::N>(a) == payload_as<err::N>(b);
#include "engine/err/engine_error_each.def"
#undef ERR_CASE
  }
  return false;
}

// Gives the parts whole: debug() uses them as they are, while messages go through
// message_fields_of, which cuts some. A variant without parts gives an empty list, from the
// collect that ERR_UNIT makes.
Fields fields_of(std::size_t index, const void* p) {
  Fields fields;
  switch (index) {
#define ERR_CASE(N)                           \
  case detail::kPayloadIndex<err::N>:         \
    collect(payload_as<err::N>(p), fields); \
    break;
#include "engine/err/engine_error_each.def"
#undef ERR_CASE
  }
  return fields;
}

// The parts that quote a whole value the statement was given or found. Their message shows each
// cut like an operator's operands (quoted_value.h), so a huge value gives a short error; the
// debug form keeps the whole part. The operator errors cut theirs when they are made.
struct QuotedPart {
  std::size_t index;
  // Has to equal the label collect gives, which for a record is the member's name. A name that
  // matches nothing is passed over silently, and the part is then shown whole.
  std::string_view field;
};
// One row per part, so a variant with two quoted values has two rows: PatchTest cuts both
// `expected` and `got`. Parts not named here keep their full display, such as `into` of CoerceTo
// or `thing` of IndexExists.
constexpr QuotedPart kQuotedParts[] = {
    {detail::kPayloadIndex<err::InvalidContent>, "value"},
    {detail::kPayloadIndex<err::InvalidMerge>, "value"},
    {detail::kPayloadIndex<err::PatchTest>, "expected"},
    {detail::kPayloadIndex<err::PatchTest>, "got"},
    {detail::kPayloadIndex<err::InvalidLimit>, "value"},
    {detail::kPayloadIndex<err::InvalidStart>, "value"},
    {detail::kPayloadIndex<err::InvalidStatementTarget>, "value"},
    {detail::kPayloadIndex<err::CreateStatement>, "value"},
    {detail::kPayloadIndex<err::UpdateStatement>, "value"},
    {detail::kPayloadIndex<err::RelateStatement>, "value"},
    {detail::kPayloadIndex<err::DeleteStatement>, "value"},
    {detail::kPayloadIndex<err::InsertStatement>, "value"},
    {detail::kPayloadIndex<err::LiveStatement>, "value"},
    {detail::kPayloadIndex<err::KillStatement>, "value"},
    {detail::kPayloadIndex<err::IndexExists>, "value"},
    {detail::kPayloadIndex<err::FieldCheck>, "value"},
    {detail::kPayloadIndex<err::FieldValue>, "value"},
    {detail::kPayloadIndex<err::IdMismatch>, "value"},
    {detail::kPayloadIndex<err::IdInvalid>, "value"},
    {detail::kPayloadIndex<err::CoerceTo>, "from"},
    {detail::kPayloadIndex<err::ConvertTo>, "from"},
};

// Starts from fields_of and replaces only the display form of the parts in kQuotedParts. For
// FieldCheck `value` is cut, while `field`, `thing` and `check` pass unchanged. A template asking
// for {name:?} would still get the whole debug text.
Fields message_fields_of(std::size_t index, const void* p) {
  Fields fields = fields_of(index, p);
  // The table is walked to its end, without stopping at the first match, because PatchTest has two
  // rows.
  for (const QuotedPart& q : kQuotedParts) {
    if (q.index != index) continue;
    for (Field& f : fields) {
      if (f.name == q.field) f.display = err::quoted_value(std::move(f.display));
    }
  }
  return fields;
}

}  // namespace

EngineError::EngineError(const EngineError& other)
    : index_(other.index_), payload_(clone_payload(other.index_, other.payload_)) {}

EngineError& EngineError::operator=(const EngineError& other) {
  // Self-assignment would come out right without this test, as the clone is made first; the test
  // only saves a copy.
  if (this != &other) {
    // The clone comes before the destroy because it may throw, and the target then still has its
    // old number and payload. Destroying first would leave payload_ pointing at freed memory when
    // the copy fails.
    void* copy = clone_payload(other.index_, other.payload_);
    // Has to run while index_ still holds the old number, the type the old payload was made with.
    destroy_payload(index_, payload_);
    index_ = other.index_;
    payload_ = copy;
  }
  return *this;
}

// Swapping allocates nothing, so this can be noexcept, and moving an error onto itself changes
// nothing. The old payload is not freed here: it passes to `other`, which now owns it.
EngineError& EngineError::operator=(EngineError&& other) noexcept {
  std::swap(index_, other.index_);
  std::swap(payload_, other.payload_);
  return *this;
}

EngineError::~EngineError() { destroy_payload(index_, payload_); }

std::string_view EngineError::name() const noexcept { return kNames[index_]; }

// Unlike name(), which trusts index_, this takes a number from the caller and checks it:
// kVariantCount or anything above gives an empty view.
std::string_view EngineError::variant_name(std::size_t index) noexcept {
  return index < kNames.size() ? kNames[index] : std::string_view();
}

// For an InvalidLimit error kTexts gives "Found {value} but the LIMIT clause must evaluate to a
// positive integer"; message_fields_of has cut the part labelled `value`, and fill puts it in
// place of {value}.
std::string EngineError::to_string() const {
  return err::render::fill(kTexts[index_], message_fields_of(index_, payload_));
}

// Built from fields_of and not message_fields_of, so quoted values come out whole.
std::string EngineError::debug() const {
  return err::render::debug_form(kNames[index_], kShapes[index_], fields_of(index_, payload_));
}

// The numbers are compared first and && stops there when they differ; otherwise equal_payloads
// would read one of the payloads as the wrong type.
bool operator==(const EngineError& a, const EngineError& b) {
  return a.index_ == b.index_ && equal_payloads(a.index_, a.payload_, b.payload_);
}

// GoogleTest finds PrintTo through the namespace of the type, so a failed assertion prints the
// debug form, with the variant's name and its values whole.
void PrintTo(const EngineError& error, std::ostream* out) { *out << error.debug(); }

// Takes the same steps as debug(), collecting the parts and then arranging them by shape, but in
// the layout that MultiLineDebug switches on. `scope` has to exist before collect runs: ERR_PART
// renders each part's text there and then, so parts collected earlier would already be fixed in
// the other layout.
std::string debug_multi_line(const EngineError& error) {
  // The parts are collected inside the scope, so that held values and the errors of other
  // components lay themselves out too; each part's own lines are indented with it.
  const util::MultiLineDebug scope;
  Fields fields;
  switch (error.index()) {
// The case label matches error.index(), so this type is the one held and the result of get_if can
// be dereferenced.
#define ERR_CASE(N)                         \
  case detail::kPayloadIndex<err::N>:       \
    collect(*error.get_if<err::N>(), fields); \
    break;
#include "engine/err/engine_error_each.def"
#undef ERR_CASE
  }
  util::DebugOut out(true);
  // The shape decides the frame: Unit writes the bare name, Tuple gives its values without labels,
  // and Record passes each member's name along with its value.
  switch (kShapes[error.index()]) {
    case Shape::Unit:
      out.write(error.name());
      break;
    case Shape::Tuple: {
      util::DebugTuple tuple(out, error.name());
      for (const auto& f : fields) tuple.field([&](util::DebugOut& o) { o.write(f.debug); });
      tuple.finish();
      break;
    }
    case Shape::Record: {
      util::DebugRecord record(out, error.name());
      for (const auto& f : fields) record.field(f.name, [&](util::DebugOut& o) { o.write(f.debug); });
      record.finish();
      break;
    }
  }
  // Both builders write into `out`, so their finish() has to come before the text is taken.
  return out.take();
}

namespace err {

// Stands in the payload's own namespace, where equal_payloads finds it by argument-dependent
// lookup. The bit comparison also means that 0.0 and -0.0, equal as numbers, make two errors
// differ; `left` and `right` are compared by their own ==.
bool operator==(const InvalidVectorDistance& a, const InvalidVectorDistance& b) {
  // Compared bit for bit so that an error holding NaN equals its own copy.
  return a.left == b.left && a.right == b.right &&
         std::bit_cast<std::uint64_t>(a.dist) == std::bit_cast<std::uint64_t>(b.dist);
}

}  // namespace err
}  // namespace tolvane
