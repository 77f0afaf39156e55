// The group tree of the built-in names, tried in table order. Within a group a word that begins
// another (without regard to case) stands after it: "fields" before "field", "alphanum" before
// "alpha", "minute" before "min", "SQRT_2" before "sqrt".
#include "engine/syn/expr/builtin_name.h"

#include <array>
#include <cstdint>
#include <span>

#include "engine/syn/lex/ident.h"
#include "engine/syn/lex/keyword.h"

namespace tolvane::syn {
namespace {

using sql::Constant;

// Member points at a Group and Group spans an array of Members, so one has to be declared first; a
// pointer accepts the incomplete type.
struct Group;

// The last word of a path ("len" of "string::len"), worked out when the tables are built: every
// lookup compares against it.
constexpr std::string_view last_word(std::string_view path) {
  // The last separator counts, so a nested path gives its innermost word: in "string::semver::inc"
  // it is found at 14 and substr(16) yields "inc". A path with no separator, such as "array", is
  // returned whole.
  const auto at = path.rfind("::");
  return at == std::string_view::npos ? path : path.substr(at + 2);
}

// A member of a group: a leaf with its canonical name (and, in "math", maybe a constant), or a
// nested group.
struct Member {
  // Full canonical path of a leaf, returned as the value of a match. It is empty for a nested
  // group, whose text lives in the Group.
  std::string_view name;
  // Null marks a leaf. match_group and collect test this first, because a member built by G has an
  // empty name and word and must be read through the pointer.
  const Group* group = nullptr;
  bool is_constant = false;
  Constant constant = Constant::MathE;
  // Last word of the name and the only part compared with the input, since the enclosing groups
  // have already consumed the rest of the path.
  std::string_view word_ = {};

  constexpr std::string_view word() const { return word_; }
};

struct Group {
  // The Group keeps views of the path and of the member array, not copies, so both must outlive
  // it; here they are string literals and arrays at namespace scope.
  constexpr Group(std::string_view p, bool name, std::span<const Member> m)
      : path(p), is_name(name), members(m), word_(last_word(p)) {}

  // Serves twice: as the canonical name when is_name is set, and as the path that a PathNotMember
  // error reports.
  std::string_view path;
  bool is_name;  // "rand", "array::sort" and "rand::uuid" name a function by themselves
  std::span<const Member> members;
  std::string_view word_;

  constexpr std::string_view word() const { return word_; }
};

constexpr Member L(std::string_view name) { return Member{name, nullptr, false, Constant::MathE, last_word(name)}; }
// Stores the address of the group, so an inner group has to be defined ahead of the member array
// that lists it. The tables therefore run from the innermost level outwards.
constexpr Member G(const Group& group) { return Member{{}, &group}; }
constexpr Member C(std::string_view name, Constant c) { return Member{name, nullptr, true, c, last_word(name)}; }

constexpr std::array kArraySortMembers = {L("array::sort::asc"), L("array::sort::desc")};
// With is_name set, "array::sort(x)" reads as the function "array::sort" and "array::sort::desc"
// as its member. "array::sort::up" is a failure and does not fall back to "array::sort", because
// the "::" commits the match.
constexpr Group kArraySort{"array::sort", true, kArraySortMembers};
// No word in this list begins another, so reordering it changes only the order in which names are
// listed. The element count is deduced, so a new name needs no size change here, but the totals
// asserted in the test do change.
constexpr std::array kArrayMembers = {
    L("array::add"),         L("array::all"),          L("array::any"),         L("array::append"),
    L("array::at"),          L("array::boolean_and"),  L("array::boolean_not"), L("array::boolean_or"),
    L("array::boolean_xor"), L("array::clump"),        L("array::combine"),     L("array::complement"),
    L("array::concat"),      L("array::difference"),   L("array::distinct"),    L("array::filter_index"),
    L("array::find_index"),  L("array::first"),        L("array::flatten"),     L("array::group"),
    L("array::insert"),      L("array::intersect"),    L("array::join"),        L("array::last"),
    L("array::len"),         L("array::logical_and"),  L("array::logical_or"),  L("array::logical_xor"),
    L("array::matches"),     L("array::max"),          L("array::min"),         L("array::pop"),
    L("array::prepend"),     L("array::push"),         L("array::remove"),      L("array::reverse"),
    L("array::slice"),       G(kArraySort),            L("array::transpose"),   L("array::union"),
};
constexpr Group kArray{"array", false, kArrayMembers};

constexpr std::array kBytesMembers = {L("bytes::len")};
constexpr Group kBytes{"bytes", false, kBytesMembers};

constexpr std::array kArgon2Members = {L("crypto::argon2::compare"), L("crypto::argon2::generate")};
// With is_name false, "crypto::argon2(x)" misses this group recoverably; kCrypto then tries its
// remaining members and reports the failure at "argon2" with the path "crypto".
constexpr Group kArgon2{"crypto::argon2", false, kArgon2Members};
constexpr std::array kBcryptMembers = {L("crypto::bcrypt::compare"), L("crypto::bcrypt::generate")};
constexpr Group kBcrypt{"crypto::bcrypt", false, kBcryptMembers};
constexpr std::array kPbkdf2Members = {L("crypto::pbkdf2::compare"), L("crypto::pbkdf2::generate")};
constexpr Group kPbkdf2{"crypto::pbkdf2", false, kPbkdf2Members};
constexpr std::array kScryptMembers = {L("crypto::scrypt::compare"), L("crypto::scrypt::generate")};
constexpr Group kScrypt{"crypto::scrypt", false, kScryptMembers};
constexpr std::array kCryptoMembers = {G(kArgon2),          G(kBcrypt),          G(kPbkdf2),
                                       G(kScrypt),          L("crypto::md5"),    L("crypto::sha1"),
                                       L("crypto::sha256"), L("crypto::sha512")};
constexpr Group kCrypto{"crypto", false, kCryptoMembers};

constexpr std::array kDurationFromMembers = {
    L("duration::from::days"),  L("duration::from::hours"), L("duration::from::micros"),
    L("duration::from::millis"), L("duration::from::mins"), L("duration::from::nanos"),
    L("duration::from::secs"),  L("duration::from::weeks")};
constexpr Group kDurationFrom{"duration::from", false, kDurationFromMembers};
constexpr std::array kDurationMembers = {
    L("duration::days"),  L("duration::hours"), L("duration::micros"), L("duration::millis"),
    L("duration::mins"),  L("duration::nanos"), L("duration::secs"),   L("duration::weeks"),
    L("duration::years"), G(kDurationFrom)};
constexpr Group kDuration{"duration", false, kDurationMembers};

constexpr std::array kBase64Members = {L("encoding::base64::decode"), L("encoding::base64::encode")};
constexpr Group kBase64{"encoding::base64", false, kBase64Members};
constexpr std::array kEncodingMembers = {G(kBase64)};
constexpr Group kEncoding{"encoding", false, kEncodingMembers};

constexpr std::array kGeoHashMembers = {L("geo::hash::decode"), L("geo::hash::encode")};
constexpr Group kGeoHash{"geo::hash", false, kGeoHashMembers};
constexpr std::array kGeoMembers = {L("geo::area"), L("geo::bearing"), L("geo::centroid"), L("geo::distance"),
                                    G(kGeoHash)};
constexpr Group kGeo{"geo", false, kGeoMembers};

constexpr std::array kHttpMembers = {L("http::head"), L("http::get"),   L("http::put"),
                                     L("http::post"), L("http::patch"), L("http::delete")};
constexpr Group kHttp{"http", false, kHttpMembers};

// With "sqrt" ahead of "SQRT_2", "math::sqrt_2" would read the function and leave "_2". "E" is a
// single letter and matches any word starting with e, so "math::exp(1)" gives the constant and
// leaves "xp(1)"; a function beginning with e would have to stand before it.
constexpr std::array kMathMembers = {
    L("math::abs"),
    L("math::bottom"),
    L("math::ceil"),
    L("math::fixed"),
    L("math::floor"),
    L("math::interquartile"),
    L("math::max"),
    L("math::mean"),
    L("math::median"),
    L("math::midhinge"),
    L("math::min"),
    L("math::mode"),
    L("math::nearestrank"),
    L("math::percentile"),
    L("math::pow"),
    L("math::product"),
    L("math::round"),
    L("math::spread"),
    C("math::SQRT_2", Constant::MathSqrt2),
    L("math::sqrt"),
    L("math::stddev"),
    L("math::sum"),
    L("math::top"),
    L("math::trimean"),
    L("math::variance"),
    C("math::E", Constant::MathE),
    C("math::FRAC_1_PI", Constant::MathFrac1Pi),
    C("math::FRAC_1_SQRT_2", Constant::MathFrac1Sqrt2),
    C("math::FRAC_2_PI", Constant::MathFrac2Pi),
    C("math::FRAC_2_SQRT_PI", Constant::MathFrac2SqrtPi),
    C("math::FRAC_PI_2", Constant::MathFracPi2),
    C("math::FRAC_PI_3", Constant::MathFracPi3),
    C("math::FRAC_PI_4", Constant::MathFracPi4),
    C("math::FRAC_PI_6", Constant::MathFracPi6),
    C("math::FRAC_PI_8", Constant::MathFracPi8),
    C("math::INF", Constant::MathInf),
    C("math::LN_10", Constant::MathLn10),
    C("math::LN_2", Constant::MathLn2),
    C("math::LOG10_2", Constant::MathLog102),
    C("math::LOG10_E", Constant::MathLog10E),
    C("math::LOG2_10", Constant::MathLog210),
    C("math::LOG2_E", Constant::MathLog2E),
    C("math::PI", Constant::MathPi),
    C("math::TAU", Constant::MathTau),
};
constexpr Group kMath{"math", false, kMathMembers};

constexpr std::array kMetaMembers = {L("meta::id"), L("meta::table"), L("meta::tb")};
constexpr Group kMeta{"meta", false, kMetaMembers};

constexpr std::array kObjectMembers = {L("object::entries"), L("object::from_entries"), L("object::keys"),
                                       L("object::len"), L("object::values")};
constexpr Group kObject{"object", false, kObjectMembers};

constexpr std::array kEmailMembers = {L("parse::email::host"), L("parse::email::user")};
constexpr Group kEmail{"parse::email", false, kEmailMembers};
constexpr std::array kUrlMembers = {L("parse::url::domain"), L("parse::url::fragment"), L("parse::url::host"),
                                    L("parse::url::path"),   L("parse::url::port"),     L("parse::url::query"),
                                    L("parse::url::scheme")};
constexpr Group kUrl{"parse::url", false, kUrlMembers};
constexpr std::array kParseMembers = {G(kEmail), G(kUrl)};
constexpr Group kParse{"parse", false, kParseMembers};

constexpr std::array kRandUuidMembers = {L("rand::uuid::v4"), L("rand::uuid::v7")};
constexpr Group kRandUuid{"rand::uuid", true, kRandUuidMembers};
constexpr std::array kRandMembers = {L("rand::bool"),   L("rand::enum"), L("rand::float"),
                                     L("rand::guid"),   L("rand::int"),  L("rand::string"),
                                     L("rand::time"),   L("rand::ulid"), G(kRandUuid)};
// Since "rand" is a name by itself and the word match has no end test, "random()" reads as "rand"
// and leaves "om()" for the caller to accept or reject.
constexpr Group kRand{"rand", true, kRandMembers};

constexpr std::array kSearchMembers = {L("search::analyze"), L("search::score"), L("search::highlight"),
                                       L("search::offsets")};
constexpr Group kSearch{"search", false, kSearchMembers};

constexpr std::array kSessionMembers = {L("session::db"), L("session::id"), L("session::ip"),
                                        L("session::ns"), L("session::origin"), L("session::sc"),
                                        L("session::sd"), L("session::token")};
constexpr Group kSession{"session", false, kSessionMembers};

constexpr std::array kStringDistanceMembers = {L("string::distance::hamming"), L("string::distance::levenshtein")};
constexpr Group kStringDistance{"string::distance", false, kStringDistanceMembers};
constexpr std::array kStringSimilarityMembers = {L("string::similarity::fuzzy"), L("string::similarity::jaro"),
                                                 L("string::similarity::smithwaterman")};
constexpr Group kStringSimilarity{"string::similarity", false, kStringSimilarityMembers};
constexpr std::array kStringIsMembers = {
    L("string::is::alphanum"),    L("string::is::alpha"),    L("string::is::ascii"),
    L("string::is::datetime"),    L("string::is::domain"),   L("string::is::email"),
    L("string::is::hexadecimal"), L("string::is::latitude"), L("string::is::longitude"),
    L("string::is::numeric"),     L("string::is::semver"),   L("string::is::url"),
    L("string::is::uuid")};
constexpr Group kStringIs{"string::is", false, kStringIsMembers};
constexpr std::array kSemverIncMembers = {L("string::semver::inc::major"), L("string::semver::inc::minor"),
                                          L("string::semver::inc::patch")};
constexpr Group kSemverInc{"string::semver::inc", false, kSemverIncMembers};
constexpr std::array kSemverSetMembers = {L("string::semver::set::major"), L("string::semver::set::minor"),
                                          L("string::semver::set::patch")};
constexpr Group kSemverSet{"string::semver::set", false, kSemverSetMembers};
constexpr std::array kSemverMembers = {L("string::semver::compare"), L("string::semver::major"),
                                       L("string::semver::minor"),   L("string::semver::patch"),
                                       G(kSemverInc),                G(kSemverSet)};
constexpr Group kSemver{"string::semver", false, kSemverMembers};
constexpr std::array kStringMembers = {
    L("string::concat"),    L("string::contains"), L("string::endsWith"),  L("string::join"),
    L("string::len"),       L("string::lowercase"), L("string::matches"),  L("string::repeat"),
    L("string::replace"),   L("string::reverse"),  L("string::slice"),     L("string::slug"),
    L("string::split"),     L("string::startsWith"), L("string::trim"),    L("string::uppercase"),
    L("string::words"),     G(kStringDistance),    G(kStringSimilarity),   G(kStringIs),
    G(kSemver)};
constexpr Group kString{"string", false, kStringMembers};

constexpr std::array kTimeFromMembers = {L("time::from::nanos"), L("time::from::micros"), L("time::from::millis"),
                                         L("time::from::unix"), L("time::from::secs")};
constexpr Group kTimeFrom{"time::from", false, kTimeFromMembers};
// With "min" ahead of "minute", "time::minute" would be read as "time::min" with "ute" left over.
// The word is "nano" here but "nanos" under "from", so "time::nanos" reads "time::nano" and leaves
// "s".
constexpr std::array kTimeMembers = {
    L("time::ceil"),   L("time::day"),    L("time::floor"),    L("time::format"), L("time::group"),
    L("time::hour"),   L("time::minute"), L("time::max"),      L("time::min"),    L("time::month"),
    L("time::nano"),   L("time::micros"), L("time::millis"),   L("time::now"),    L("time::round"),
    L("time::second"), L("time::timezone"), L("time::unix"),   L("time::wday"),   L("time::week"),
    L("time::yday"),   L("time::year"),   G(kTimeFrom)};
constexpr Group kTime{"time", false, kTimeMembers};

constexpr std::array kTypeIsMembers = {
    L("type::is::array"),      L("type::is::bool"),       L("type::is::bytes"),        L("type::is::collection"),
    L("type::is::datetime"),   L("type::is::decimal"),    L("type::is::duration"),     L("type::is::float"),
    L("type::is::geometry"),   L("type::is::int"),        L("type::is::line"),         L("type::is::none"),
    L("type::is::null"),       L("type::is::multiline"),  L("type::is::multipoint"),   L("type::is::multipolygon"),
    L("type::is::number"),     L("type::is::object"),     L("type::is::point"),        L("type::is::polygon"),
    L("type::is::record"),     L("type::is::string"),     L("type::is::uuid")};
constexpr Group kTypeIs{"type::is", false, kTypeIsMembers};
constexpr std::array kTypeMembers = {
    L("type::bool"),   L("type::datetime"), L("type::decimal"), L("type::duration"), L("type::fields"),
    L("type::field"),  L("type::float"),    L("type::int"),     L("type::number"),   L("type::point"),
    L("type::string"), L("type::table"),    L("type::thing"),   G(kTypeIs)};
constexpr Group kType{"type", false, kTypeMembers};

constexpr std::array kVectorDistanceMembers = {
    L("vector::distance::chebyshev"),   L("vector::distance::euclidean"), L("vector::distance::hamming"),
    L("vector::distance::mahalanobis"), L("vector::distance::manhattan"), L("vector::distance::minkowski")};
constexpr Group kVectorDistance{"vector::distance", false, kVectorDistanceMembers};
constexpr std::array kVectorSimilarityMembers = {L("vector::similarity::cosine"), L("vector::similarity::jaccard"),
                                                 L("vector::similarity::pearson"), L("vector::similarity::spearman")};
constexpr Group kVectorSimilarity{"vector::similarity", false, kVectorSimilarityMembers};
constexpr std::array kVectorMembers = {
    L("vector::add"),       L("vector::angle"),     L("vector::divide"),    L("vector::cross"),
    L("vector::dot"),       L("vector::magnitude"), L("vector::multiply"),  L("vector::normalize"),
    L("vector::project"),   L("vector::subtract"),  G(kVectorDistance),     G(kVectorSimilarity)};
constexpr Group kVector{"vector", false, kVectorMembers};

// Positions here are the row numbers that groups_by_byte hands out, and also the order in which
// names are listed. The size is written out and must match the list: one entry too few would leave
// a null pointer, which match_group dereferences.
constexpr std::array<const Group*, 18> kTopLevel = {&kArray,  &kBytes,  &kCrypto,  &kDuration, &kEncoding, &kGeo,
                                                    &kHttp,   &kMath,   &kMeta,    &kObject,   &kParse,    &kRand,
                                                    &kSearch, &kSession, &kString, &kTime,     &kType,     &kVector};
constexpr std::array<std::string_view, 3> kBareNames = {"count", "not", "sleep"};

constexpr std::string_view kPathSeparator = "a path separator `::`";
constexpr std::string_view kIdentifier = "a identifier";

// Matches one group at the start of the input and recurses into nested groups. A miss before the
// "::" is recoverable, so the caller can try the next row; once the "::" is consumed, the result
// is either a match or a failure.
Outcome<BuiltinMatch> match_group(Input in, const Group& group) {
  const std::size_t word_len = no_case_prefix(in, group.word());
  if (word_len == kNoMatch) return plain(in);
  const Input after_word = in.substr(word_len);
  // The separator must touch the word: "array ::len" and "array:len" both stop here.
  if (!after_word.starts_with("::")) {
    if (group.is_name) return success(after_word, BuiltinMatch{BuiltinMatch::Name{group.path}});
    // Both callers of match_group skip a recoverable error and go on, so "array:len" ends as the
    // plain error of builtin_name at column 1, not as this expectation.
    return recoverable(ParseError::Expectation{after_word, kPathSeparator});
  }
  // Both failures below point at q: for "time::EPOCH" it starts at column 7, the first letter
  // after the separator.
  const Input q = after_word.substr(2);
  for (const Member& m : group.members) {
    if (m.group != nullptr) {
      auto r = match_group(q, *m.group);
      // A nested match or failure is final. Only a recoverable miss moves on to the next member,
      // as when "string::is(x)" finds "is" without a "::" and the search ends in a failure of the
      // outer group.
      if (r.has_value() || r.error().is_failure()) return r;
      continue;
    }
    const std::size_t n = no_case_prefix(q, m.word());
    if (n == kNoMatch) continue;
    if (m.is_constant) return success(q.substr(n), BuiltinMatch{m.constant});
    // The view refers to the static table text, so it stays valid after the input is gone, and
    // "STRING::LEN" yields "string::len".
    return success(q.substr(n), BuiltinMatch{BuiltinMatch::Name{m.name}});
  }
  // Only to tell the two failures apart; the identifier read is dropped.
  auto ident = optional_ident(q);
  // Both conditions are needed: optional_ident can itself fail, and it can succeed without having
  // read an identifier. The error names the innermost group reached, so "rand::uuid::v5" is
  // reported against "rand::uuid".
  if (ident.has_value() && ident->value.has_value()) return failure(ParseError::PathNotMember{q, group.path});
  return failure(ParseError::Expectation{q, kIdentifier});
}

// Walks the tree depth first and appends to out without clearing it. The flag picks one kind:
// false gives functions, true gives constants.
void collect(const Group& group, bool constants, std::vector<std::string_view>& out) {
  // A group's own name precedes those of its members, so "rand" is listed ahead of "rand::bool".
  // It is a function, hence left out when constants are wanted.
  if (group.is_name && !constants) out.push_back(group.path);
  for (const Member& m : group.members) {
    if (m.group != nullptr) {
      collect(*m.group, constants, out);
    } else if (m.is_constant == constants) {
      out.push_back(m.name);
    }
  }
}

// For each first byte, the top-level groups whose word may begin with it, in table order; the
// others miss recoverably at the first character.
using GroupsByByte = RowsByFirstByte<kTopLevel.size()>;

// Built on the first call and kept until the program ends; the language guarantees that concurrent
// first calls build it once.
const GroupsByByte& groups_by_byte() {
  // The predicate sees a single byte and ignores case, so 's' and 'S' both list rows 12, 13 and
  // 14: "search", "session" and "string".
  static const GroupsByByte table =
      GroupsByByte::build([](char c, std::size_t i) { return may_begin_no_case(Input(&c, 1), kTopLevel[i]->word()); });
  return table;
}

}  // namespace

Outcome<BuiltinMatch> builtin_name(Input in) {
  for (const std::uint8_t row : groups_by_byte().at(in)) {
    auto r = match_group(in, *kTopLevel[row]);
    // A failure ends the search at once, so "string::foo" never gets as far as the bare names.
    // After a recoverable miss the next row is tried: "type::int" first misses "time" and then
    // reaches "type".
    if (r.has_value() || r.error().is_failure()) return r;
  }
  for (const std::string_view name : kBareNames) {
    if (const std::size_t n = no_case_prefix(in, name); n != kNoMatch)
      return success(in.substr(n), BuiltinMatch{BuiltinMatch::Name{name}});
  }
  return plain(in);
}

// True says only that a name is possible: "apple" passes because "array" starts with the same
// letter, yet builtin_name misses it.
bool builtin_name_may_start(Input in) {
  // Which first bytes a name may begin with, worked out once from the tables.
  static const std::array<bool, 256> kStarts = [] {
    std::array<bool, 256> starts{};
    // The counter has to be wider than a byte: an unsigned char would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const Input one(&c, 1);
      for (const Group* group : kTopLevel) starts[b] = starts[b] || may_begin_no_case(one, group->word());
      for (const std::string_view name : kBareNames) starts[b] = starts[b] || may_begin_no_case(one, name);
    }
    return starts;
  }();
  // The empty test must come first, since in[0] needs a character. The cast turns a byte such as
  // 0xE9 into index 233, where a signed char would give a negative one.
  return !in.empty() && kStarts[static_cast<unsigned char>(in[0])];
}

// The bare names belong to no group, so collect cannot reach them and they are appended after the
// tree.
std::vector<std::string_view> builtin_function_names() {
  std::vector<std::string_view> out;
  for (const Group* group : kTopLevel) collect(*group, false, out);
  out.insert(out.end(), kBareNames.begin(), kBareNames.end());
  return out;
}

// Only kMath is walked, because no other group holds a member built by C. A constant added
// elsewhere would still be matched by builtin_name but be missing from this list.
std::vector<std::string_view> builtin_constant_names() {
  std::vector<std::string_view> out;
  collect(kMath, true, out);
  return out;
}

}  // namespace tolvane::syn
