// string::is::semver and the string::semver:: built-ins: test, compare, read and rewrite semantic
// versions. Rewrites keep the pre-release and the build metadata.
#include <compare>
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/semver.h"

namespace tolvane::fnc {
namespace semver_fns {
namespace {

// Parses a version text into a SemVer, then either reads a component, orders two versions, or
// changes one component and writes the text again with semver_text. The components are unsigned
// 64-bit while returned integers are signed, so reading and incrementing each have their own
// limit. Apart from string_is_semver, which answers false, the built-ins turn a failed parse into
// an invalid-arguments error under the called function's name. The major, minor and patch variants
// differ only in the lambda or Part they pass to a shared helper.
constexpr std::string_view kInvalid = "Invalid semantic version";
// Held as unsigned so that component compares two values of the same signedness.
constexpr std::uint64_t kIntMax = static_cast<std::uint64_t>(INT64_MAX);

// The message comes from the caller so that a comparison can say which of its two arguments was
// bad.
Result<SemVer> semver_parse_for(std::string_view text, std::string_view name, std::string_view message) {
  auto v = parse_semver(text);
  if (!v) return fail(invalid_arguments(name, message));
  return std::move(*v);
}

// A component as an integer; one beyond the signed range is refused rather than wrapped.
Result<sql::Value> component(std::string_view name, std::uint64_t value) {
  // 9223372036854775807 is still returned; one more is refused, as the cast below would make it
  // negative.
  if (value > kIntMax) return fail(invalid_arguments(name, "The version number is too large to be returned as an integer"));
  return sql::Value(sql::Number(static_cast<std::int64_t>(value)));
}

template <class Read>
Result<sql::Value> read(std::string_view name, Args args, Read part) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  SemVer v = TRY(semver_parse_for(text, name, kInvalid));
  return component(name, part(v));
}

enum class Part { Major, Minor, Patch };

Result<sql::Value> increment(std::string_view name, Args args, Part part) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  SemVer v = TRY(semver_parse_for(text, name, kInvalid));
  // A reference into v, so the increment below changes the version that is written out.
  std::uint64_t& slot = part == Part::Major ? v.major : part == Part::Minor ? v.minor : v.patch;
  // Checked before the increment, which would otherwise wrap to 0. The limit is higher than in
  // component because the result is a text, not a signed integer.
  if (slot == UINT64_MAX) return fail(invalid_arguments(name, "The version number is too large to be incremented"));
  ++slot;
  // Components below the raised one restart at zero: from 1.2.3, major gives 2.0.0, minor gives
  // 1.3.0 and patch gives 1.2.4.
  if (part == Part::Major) v.minor = 0;
  if (part != Part::Patch) v.patch = 0;
  return sql::Value(sql::Strand{semver_text(v)});
}

// Unlike increment, this leaves the other two components alone: setting the major of 1.2.3 to 5
// gives 5.2.3. The new value need not be larger than the old one.
Result<sql::Value> replace(std::string_view name, Args args, Part part) {
  auto [text, value] = TRY(decode_args<arg::Text, arg::Unsigned>(name, std::move(args)));
  SemVer v = TRY(semver_parse_for(text, name, kInvalid));
  (part == Part::Major ? v.major : part == Part::Minor ? v.minor : v.patch) = value;
  return sql::Value(sql::Strand{semver_text(v)});
}

}  // namespace
}  // namespace semver_fns

Result<sql::Value> string_is_semver(std::string_view name, Args args) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  // Calls parse_semver directly, since here an invalid version is an answer and not an error.
  return sql::Value(parse_semver(text).has_value());
}

Result<sql::Value> string_semver_compare(std::string_view name, Args args) {
  auto [left, right] = TRY(decode_args<arg::Text, arg::Text>(name, std::move(args)));
  // The left side is parsed first, so when both are invalid the error names the left.
  SemVer a = TRY(semver_fns::semver_parse_for(left, name, "Invalid semantic version string for left argument"));
  SemVer b = TRY(semver_fns::semver_parse_for(right, name, "Invalid semantic version string for right argument"));
  const auto order = semver_compare(a, b);
  // Reduces the ordering to -1, 0 or 1, seen from the left argument: 1.2.3 against 1.3.0 gives -1.
  return sql::Value(sql::Number(std::int64_t{order < 0 ? -1 : order > 0 ? 1 : 0}));
}

Result<sql::Value> string_semver_major(std::string_view name, Args args) {
  return semver_fns::read(name, std::move(args), [](const SemVer& v) { return v.major; });
}
Result<sql::Value> string_semver_minor(std::string_view name, Args args) {
  return semver_fns::read(name, std::move(args), [](const SemVer& v) { return v.minor; });
}
Result<sql::Value> string_semver_patch(std::string_view name, Args args) {
  return semver_fns::read(name, std::move(args), [](const SemVer& v) { return v.patch; });
}
Result<sql::Value> string_semver_inc_major(std::string_view name, Args args) {
  return semver_fns::increment(name, std::move(args), semver_fns::Part::Major);
}
Result<sql::Value> string_semver_inc_minor(std::string_view name, Args args) {
  return semver_fns::increment(name, std::move(args), semver_fns::Part::Minor);
}
Result<sql::Value> string_semver_inc_patch(std::string_view name, Args args) {
  return semver_fns::increment(name, std::move(args), semver_fns::Part::Patch);
}
Result<sql::Value> string_semver_set_major(std::string_view name, Args args) {
  return semver_fns::replace(name, std::move(args), semver_fns::Part::Major);
}
Result<sql::Value> string_semver_set_minor(std::string_view name, Args args) {
  return semver_fns::replace(name, std::move(args), semver_fns::Part::Minor);
}
Result<sql::Value> string_semver_set_patch(std::string_view name, Args args) {
  return semver_fns::replace(name, std::move(args), semver_fns::Part::Patch);
}

}  // namespace tolvane::fnc
