/*
 * Evaluates query texts that call the string, parse, meta and session built-ins through the
 * fixture and compares the displayed result, or the error text, with an expected string. Most
 * tests walk a table of Case rows and print the query text of a row that fails; the others build
 * inputs too large for a literal, inspect generated values or supply a context of their own.
 * Expected texts are in display form, so a string result has quotes while a number, a boolean or
 * NONE has none.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/dbs/context.h"
#include "engine/sql/ast/function.h"
#include "testing/builtin_fixture.h"

namespace tolvane::fnc {
namespace engine_fnc_string_builtins_test {

using sql::Value;
using StringBuiltinTest = test::BuiltinCallTest;

struct Case {
  const char* text;
  const char* expected;
};

// The end of the message from functions that cap their output; 1048576 is 1 << 20.
constexpr const char* kLimit = "Output must not exceed 1048576 bytes.";

// Builds the error text as eval shows it. The tables spell the same text out because a Case holds
// a bare pointer, and a string returned from here would be gone before the loop read it.
std::string args_error(const std::string& name, const std::string& message) {
  return "InvalidArguments: Incorrect arguments for function " + name + "(). " + message;
}

// Lengths, slice positions and reversal count code points, not bytes: "hello" with an accented e
// has length 5 though it takes 6 bytes in UTF-8. Lower-casing looks at context, so a capital sigma
// becomes the final form at the end of a word and the ordinary one before a letter. The two
// refused repeat calls test the output cap: 2 * 524289 is 1048578, two bytes over, and the largest
// signed 64-bit count must be refused the same way although doubling it would overflow.
TEST_F(StringBuiltinTest, TextFunctions) {
  // The third argument of slice is a length when positive and an end counted back from the tail
  // when negative: slice('abcde', -3, -1) starts at 2 and stops before 4, giving 'cd'. An empty
  // search text matches at every gap, both ends included, so replace('abc', '', '-') adds four
  // dashes. In a regex replacement the name after $ runs as far as it can: '$1a' asks for a group
  // "1a", which does not exist and yields nothing, while '${1}a' is group 1 followed by an a. '$$'
  // gives a plain dollar sign.
  const Case cases[] = {
      {"string::concat()", "''"},
      {"string::concat('a', 1, [2], NONE, d'2024-01-02T03:04:05Z')", "'a1[2]NONE2024-01-02T03:04:05Z'"},
      {"string::join(', ')", "''"},
      {"string::join('-', 'a', 2, true)", "'a-2-true'"},
      {"string::len('')", "0"},
      {"string::len('h\u00e9llo')", "5"},
      {"string::len('\U0001F600')", "1"},
      {"string::lowercase('\u039F\u0394\u039F\u03A3 ABC')", "'\u03BF\u03B4\u03BF\u03C2 abc'"},
      {"string::lowercase('\u03A3A')", "'\u03C3a'"},
      {"string::uppercase('stra\u00dfe')", "'STRASSE'"},
      {"string::trim('  a b \t\n')", "'a b'"},
      {"string::trim('\u00a0x\u3000')", "'x'"},
      {"string::trim(' \u2028 ')", "''"},
      {"string::reverse('ab\u00e9\U0001F600')", "'\U0001F600\u00e9ba'"},
      {"string::repeat('ab', 3)", "'ababab'"},
      {"string::repeat('ab', 0)", "''"},
      {"string::slice('abcde', 1, 3)", "'bcd'"},
      {"string::slice('abcde', -3)", "'cde'"},
      {"string::slice('abcde', 0, -1)", "'abcd'"},
      {"string::slice('abcde', -3, -1)", "'cd'"},
      {"string::slice('abcde', 10)", "''"},
      {"string::slice('abcde', -10)", "'abcde'"},
      {"string::slice('abcde', 2, 0)", "''"},
      {"string::slice('\u00e9t\u00e9s', 1, 2)", "'t\u00e9'"},
      {"string::slug('Caf\u00e9 cr\u00e8me br\u00fbl\u00e9e')", "'cafe-creme-brulee'"},
      {"string::slug('--Hello,  World!--')", "'hello-world'"},
      {"string::slug('snake_case_id')", "'snake_case_id'"},
      {"string::slug('!?.,')", "''"},
      {"string::slug('a\u2603b')", "'ab'"},
      {"string::split(',a,,b,', ',')", "['', 'a', '', 'b', '']"},
      {"string::split('abc', 'x')", "['abc']"},
      {"string::split('ab', '')", "['', 'a', 'b', '']"},
      {"string::split('a--b', '--')", "['a', 'b']"},
      {"string::words('')", "[]"},
      {"string::words('  one two\u00a0 three ')", "['one', 'two', 'three']"},
      {"string::contains('abc', '')", "true"},
      {"string::contains('abc', 'B')", "false"},
      {"string::contains('ab', 'abc')", "false"},
      {"string::startsWith('abc', '')", "true"},
      {"string::startsWith('abc', 'ab')", "true"},
      {"string::startsWith('abc', 'A')", "false"},
      {"string::endsWith('abc', 'bc')", "true"},
      {"string::endsWith('abc', 'C')", "false"},
      {"string::endsWith('abc', '')", "true"},
      {"string::matches('cam_a7', '[0-9]+')", "true"},
      {"string::matches('cam_a', '^a')", "false"},
      {"string::matches('room', /o+/)", "true"},
      {"string::replace('aXbX', 'X', '-')", "'a-b-'"},
      {"string::replace('abc', '', '-')", "'-a-b-c-'"},
      {"string::replace('', '', '-')", "'-'"},
      {"string::replace('abc', 'z', '-')", "'abc'"},
      {"string::replace('cam_12 cam_34', /cam_([0-9]+)/, 'id$1')", "'id12 id34'"},
      {"string::replace('ab', /(a)/, '$$')", "'$b'"},
      {"string::replace('ab', /(a)/, '$1a')", "'b'"},
      {"string::replace('ab', /(a)/, '${1}a')", "'aab'"},
      {"string::replace('ab', /(?P<first>a)/, '[$first]')", "'[a]b'"},
      {"string::replace('ab', /(a)|(z)/, '<$2>')", "'<>b'"},
      {"string::replace('ab', /(a)/, 'x$')", "'x$b'"},
      {"string::replace('abc', /z/, '-')", "'abc'"},
      {"string::replace('baaac', /a*/, '-')", "'-b-c-'"},
      {"string::replace('a', 1, 'b')",
       "InvalidArguments: Incorrect arguments for function string::replace(). Argument 2 was the wrong type. Expected "
       "a string but found 1"},
      {"string::replace('a', true, 'b')",
       "InvalidArguments: Incorrect arguments for function string::replace(). Argument 2 was the wrong type. Expected "
       "a string but found true"},
      {"string::join()", "InvalidArguments: Incorrect arguments for function string::join(). Expected at least one argument"},
      {"string::repeat('ab', 524289)", "InvalidArguments: Incorrect arguments for function string::repeat(). Output must not exceed 1048576 bytes."},
      {"string::repeat('ab', 9223372036854775807)", "InvalidArguments: Incorrect arguments for function string::repeat(). Output must not exceed 1048576 bytes."},
      {"string::len(1)", "InvalidArguments: Incorrect arguments for function string::len(). Argument 1 was the wrong type. Expected a string but found 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// Tests the cap from both sides, since an off-by-one would show only at the boundary. Accepted
// outputs are wrapped in string::len, so a failure prints a number and not a megabyte of text.
TEST_F(StringBuiltinTest, OutputLimitIsExact) {
  const std::string exact = std::to_string(1 << 20);
  EXPECT_EQ(eval("string::len(string::repeat('a', " + exact + "))"), exact);
  EXPECT_EQ(eval("string::repeat('a', " + std::to_string((1 << 20) + 1) + ")"), args_error("string::repeat", kLimit));
  // concat: exactly the limit passes, one byte more fails.
  const std::string half = "string::repeat('a', 524288)";
  // Two halves of 524288 bytes meet the cap exactly; the single byte added in the next call goes
  // over it.
  EXPECT_EQ(eval("string::len(string::concat(" + half + ", " + half + "))"), exact);
  EXPECT_EQ(eval("string::concat(" + half + ", " + half + ", 'b')"), args_error("string::concat", kLimit));
  // join counts one separator per chunk, so a single chunk of the whole limit is refused.
  EXPECT_EQ(eval("string::join('-', string::repeat('a', " + exact + "))"), args_error("string::join", kLimit));
  // An empty separator adds nothing to the count, so the chunk refused above with '-' passes here.
  EXPECT_EQ(eval("string::len(string::join('', string::repeat('a', " + exact + ")))"), exact);
  // replace by a text estimates first; by a regex it has no limit of its own (only the value
  // budget, testing/queries/growing_values.query).
  EXPECT_EQ(eval("string::replace(string::repeat('a', 1000), 'a', string::repeat('b', 2000))"),
            args_error("string::replace", kLimit));
  // 1000 matches of 2000 bytes each make 2000000, above the cap, yet the regex form returns them;
  // the plain-text form just above refuses the same sizes.
  EXPECT_EQ(eval("string::len(string::replace(string::repeat('a', 1000), /a/, string::repeat('b', 2000)))"), "2000000");
  EXPECT_EQ(eval("string::len(string::replace(string::repeat('a', 1024), /a/, string::repeat('b', 1024)))"), exact);
}


// The letter and digit tests follow Unicode: accented, Cyrillic and Chinese letters are
// alphabetic, and an Arabic-Indic digit and the one-half sign are numeric, but a minus sign or a
// decimal point is not. An empty text passes is::alpha because no character breaks the rule.
// Latitude and longitude include their limits, with a fraction of zeros allowed there: '-90.0'
// passes and '90.5' fails. Leading zeros and trailing spaces are refused.
TEST_F(StringBuiltinTest, TextTests) {
  // is::datetime needs both a date and a time, so '2024-01-01' fails even with a format that fits
  // it. Leftover input, an unknown specifier and a weekday that contradicts the date fail too: 15
  // January 2024 was a Monday, so the 'Tue' row is false. is::uuid takes the plain, hyphenated,
  // braced and urn forms, and answers false for a number or NONE, whereas is::alpha raises an
  // argument error for a number.
  const Case cases[] = {
      {"string::is::alpha('')", "true"},
      {"string::is::alpha('abc\u00e9\u0416\u4e2d')", "true"},
      {"string::is::alpha('ab1')", "false"},
      {"string::is::alpha('a b')", "false"},
      {"string::is::alphanum('cam7\u0663')", "true"},
      {"string::is::alphanum('cam_7')", "false"},
      {"string::is::ascii('plain text ~')", "true"},
      {"string::is::ascii('caf\u00e9')", "false"},
      {"string::is::hexadecimal('00ffAB')", "true"},
      {"string::is::hexadecimal('0x1f')", "false"},
      {"string::is::numeric('123\u0663\u00bd')", "true"},
      {"string::is::numeric('-1')", "false"},
      {"string::is::numeric('1.5')", "false"},
      {"string::is::latitude('90')", "true"},
      {"string::is::latitude('-90.0')", "true"},
      {"string::is::latitude('+89.999')", "true"},
      {"string::is::latitude('0')", "true"},
      {"string::is::latitude('7')", "true"},
      {"string::is::latitude('\u0667')", "true"},
      {"string::is::latitude('90.5')", "false"},
      {"string::is::latitude('91')", "false"},
      {"string::is::latitude('100')", "false"},
      {"string::is::latitude('07')", "false"},
      {"string::is::latitude('45 ')", "false"},
      {"string::is::longitude('180')", "true"},
      {"string::is::longitude('-180.000')", "true"},
      {"string::is::longitude('179.99')", "true"},
      {"string::is::longitude('-95.5')", "true"},
      {"string::is::longitude('180.1')", "false"},
      {"string::is::longitude('181')", "false"},
      {"string::is::longitude('010')", "false"},
      {"string::is::datetime('2024-02-29 13:45:10', '%Y-%m-%d %H:%M:%S')", "true"},
      {"string::is::datetime('2023-02-29 13:45:10', '%Y-%m-%d %H:%M:%S')", "false"},
      {"string::is::datetime('2024-01-01', '%Y-%m-%d')", "false"},
      {"string::is::datetime('2024-01-01 10:00 x', '%Y-%m-%d %H:%M')", "false"},
      {"string::is::datetime('2024-01-01 24:00', '%Y-%m-%d %H:%M')", "false"},
      {"string::is::datetime('Mon, 15 Jan 2024 07:30:00 PM', '%a, %d %b %Y %I:%M:%S %p')", "true"},
      {"string::is::datetime('Tue, 15 Jan 2024 07:30:00 PM', '%a, %d %b %Y %I:%M:%S %p')", "false"},
      {"string::is::datetime('2024-01-15T07:30:00.123', '%FT%T%.f')", "true"},
      {"string::is::datetime('2024-01-15 07:30', '%Y-%m-%d %H:%M %Q')", "false"},
      {"string::is::domain('cam-a.room-north.example')", "true"},
      {"string::is::domain('localhost')", "true"},
      {"string::is::domain('b\u00fccher.example')", "true"},
      {"string::is::domain('-bad.example')", "false"},
      {"string::is::domain('bad..example')", "false"},
      {"string::is::domain('under_score.example')", "false"},
      {"string::is::domain('1.2.3.4')", "false"},
      {"string::is::domain('')", "false"},
      {"string::is::email('person.one@room-north.example')", "true"},
      {"string::is::email('person+tag@[192.0.2.1]')", "true"},
      {"string::is::email('person@@example')", "false"},
      {"string::is::email('.person@example.com')", "false"},
      {"string::is::email('person@')", "false"},
      {"string::is::email('person.example.com')", "false"},
      {"string::is::url('https://cam-a.example/live?x=1#top')", "true"},
      {"string::is::url('mailto:person@example.com')", "true"},
      {"string::is::url('/live/cam_a')", "false"},
      {"string::is::url('cam_a.example')", "false"},
      {"string::is::url('http://')", "false"},
      {"string::is::url('http://exa mple.com')", "false"},
      {"string::is::uuid(u'0192f1a2-7b3c-7def-8123-456789abcdef')", "true"},
      {"string::is::uuid('0192f1a27b3c7def8123456789ABCDEF')", "true"},
      {"string::is::uuid('0192f1a2-7b3c-7def-8123-456789abcdef')", "true"},
      {"string::is::uuid('{0192f1a2-7b3c-7def-8123-456789abcdef}')", "true"},
      {"string::is::uuid('urn:uuid:0192f1a2-7b3c-7def-8123-456789abcdef')", "true"},
      {"string::is::uuid('0192f1a2-7b3c-7def-8123-456789abcde')", "false"},
      {"string::is::uuid('0192f1a2-7b3c-7def-8123-456789abcdeg')", "false"},
      {"string::is::uuid(1)", "false"},
      {"string::is::uuid(NONE)", "false"},
      {"string::is::alpha(1)",
       "InvalidArguments: Incorrect arguments for function string::is::alpha(). Argument 1 was the wrong type. "
       "Expected a string but found 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// Zero means the pattern was not matched, because a letter is missing or out of order, or that it
// was empty. It is not the lowest score: a match with a long gap gives -55, so a caller cannot
// take a negative result for no match. Three letters that differ in ASCII case give 96 - 3 * 2 =
// 90. The unimplemented functions still check their arguments first, as levenshtein('a') shows.
TEST_F(StringBuiltinTest, Similarity) {
  const Case cases[] = {
      {"string::similarity::fuzzy('abc', '')", "0"},
      {"string::similarity::fuzzy('abc', 'abd')", "0"},
      {"string::similarity::fuzzy('abc', 'cb')", "0"},
      {"string::similarity::fuzzy('', 'a')", "0"},
      // Head of the text doubled (16), a run carrying it along: 3 x (16 + 16).
      {"string::similarity::fuzzy('abc', 'abc')", "96"},
      // Each pair differing in ASCII case scores 2 less, yet matches.
      {"string::similarity::fuzzy('abc', 'ABC')", "90"},
      {"string::similarity::fuzzy('ABC', 'abc')", "90"},
      // A non-ASCII letter does not match its other case.
      {"string::similarity::fuzzy('\u00c9t\u00e9', '\u00e9')", "16"},
      {"string::similarity::fuzzy('\u00c9', '\u00e9')", "0"},
      // Gaps cost more than the two matches earn.
      {"string::similarity::fuzzy(string::concat('a', string::repeat('x', 100), 'b'), 'ab')", "-55"},
      {"string::similarity::smithwaterman('abc', 'abc')", "96"},
      {"string::similarity::jaro('a', 'b')", "FeatureNotYetImplemented: Feature not yet implemented: string::similarity::jaro() function"},
      {"string::distance::hamming('a', 'b')", "FeatureNotYetImplemented: Feature not yet implemented: string::distance::hamming() function"},
      {"string::distance::levenshtein('a', 'b')",
       "FeatureNotYetImplemented: Feature not yet implemented: string::distance::levenshtein() function"},
      {"string::distance::levenshtein('a')",
       "InvalidArguments: Incorrect arguments for function string::distance::levenshtein(). Expected 2 arguments."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
  // Close together at the head of a word beats spread out.
  const auto score = [&](const std::string& text, const std::string& pattern) {
    // An error text does not start with a number, so std::stoll throws on it and the test fails
    // instead of comparing a made-up score.
    return std::stoll(eval("string::similarity::fuzzy('" + text + "', '" + pattern + "')"));
  };
  EXPECT_GT(score("room north camera", "cam"), score("cxxaxxm", "cam"));
  // The capital N after a lower-case letter counts as the start of a word, and that gain outweighs
  // the loss for matching 'n' in the other case.
  EXPECT_GT(score("roomNorth", "n"), score("roomnorth", "n"));
  // The two names must score alike, so they are compared with each other and no number is fixed
  // here.
  for (const char* pair : {"'cam_a room', 'cmr'", "'room north', 'rn'", "'x', 'x'"}) {
    EXPECT_EQ(eval(std::string("string::similarity::fuzzy(") + pair + ")"),
              eval(std::string("string::similarity::smithwaterman(") + pair + ")"));
  }
}

// Two numeric limits are in play. 18446744073709551616 is 2^64, one more than a part can hold, so
// that text is no version at all; 9223372036854775808 is 2^63, a valid part that semver::major
// cannot return as a signed integer. Build metadata takes part in the comparison, so 1.0.0 is
// below 1.0.0+b. When both arguments are bad, the error names the left one.
TEST_F(StringBuiltinTest, SemanticVersions) {
  // inc resets the lower numbers and keeps the pre-release and build, so 1.2.3-alpha+b becomes
  // 2.0.0-alpha+b; set changes just the number it names. Incrementing a part that is already
  // 18446744073709551615 is an error and does not wrap to 0.
  const Case cases[] = {
      {"string::is::semver('1.2.3')", "true"},
      {"string::is::semver('1.2.3-alpha.1+build.5')", "true"},
      {"string::is::semver('v1.2.3')", "false"},
      {"string::is::semver('1.2')", "false"},
      {"string::is::semver('01.2.3')", "false"},
      {"string::is::semver(' 1.2.3')", "false"},
      {"string::is::semver('1.2.3-01')", "false"},
      {"string::is::semver('1.2.3-')", "false"},
      {"string::is::semver('18446744073709551616.0.0')", "false"},
      {"string::semver::compare('1.2.3', '1.10.0')", "-1"},
      {"string::semver::compare('1.10.0', '1.2.3')", "1"},
      {"string::semver::compare('1.2.3', '1.2.3')", "0"},
      {"string::semver::compare('1.0.0', '1.0.0-rc.1')", "1"},
      {"string::semver::compare('1.0.0-alpha', '1.0.0-alpha.1')", "-1"},
      {"string::semver::compare('1.0.0-alpha.2', '1.0.0-alpha.10')", "-1"},
      {"string::semver::compare('1.0.0-1', '1.0.0-alpha')", "-1"},
      {"string::semver::compare('1.0.0+a', '1.0.0+b')", "-1"},
      {"string::semver::compare('1.0.0', '1.0.0+b')", "-1"},
      {"string::semver::compare('x', 'y')",
       "InvalidArguments: Incorrect arguments for function string::semver::compare(). Invalid semantic version string "
       "for left argument"},
      {"string::semver::compare('1.0.0', 'y')",
       "InvalidArguments: Incorrect arguments for function string::semver::compare(). Invalid semantic version string "
       "for right argument"},
      {"string::semver::major('3.2.1')", "3"},
      {"string::semver::minor('3.2.1')", "2"},
      {"string::semver::patch('3.2.1-rc')", "1"},
      {"string::semver::major('x')",
       "InvalidArguments: Incorrect arguments for function string::semver::major(). Invalid semantic version"},
      {"string::semver::major('9223372036854775808.0.0')",
       "InvalidArguments: Incorrect arguments for function string::semver::major(). The version number is too large "
       "to be returned as an integer"},
      {"string::semver::inc::major('1.2.3-alpha+b')", "'2.0.0-alpha+b'"},
      {"string::semver::inc::minor('1.2.3')", "'1.3.0'"},
      {"string::semver::inc::patch('1.2.3-rc.1')", "'1.2.4-rc.1'"},
      {"string::semver::inc::patch('1.2.18446744073709551615')",
       "InvalidArguments: Incorrect arguments for function string::semver::inc::patch(). The version number is too "
       "large to be incremented"},
      {"string::semver::set::major('1.2.3', 7)", "'7.2.3'"},
      {"string::semver::set::minor('1.2.3-x', 0)", "'1.0.3-x'"},
      {"string::semver::set::patch('1.2.3+build.7', 9)", "'1.2.9+build.7'"},
      {"string::semver::set::patch('1.2.3', -1)",
       "InvalidArguments: Incorrect arguments for function string::semver::set::patch(). Argument 2 was the wrong "
       "type. Expected a u64 but found -1"},
      {"string::semver::inc::minor('1.2')",
       "InvalidArguments: Incorrect arguments for function string::semver::inc::minor(). Invalid semantic version"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// The parse::url functions answer from the normalized URL: scheme and host in lower case,
// '/live/../feed' reduced to '/feed', a space in the path written as %20. A port that is the
// scheme's default reads as NONE, just like an absent one. A text that is no URL, such as one with
// a space in the host or port 70000, gives NONE and not an error.
TEST_F(StringBuiltinTest, AddressParsing) {
  // 0x7f.1 is an IPv4 address in short form: 0x7f is 127 and the last part fills the remaining
  // three bytes, giving 127.0.0.1. url::domain is NONE for IP addresses, while url::host shows
  // them. A scheme without special rules, such as cam, keeps the case of its host. An empty query
  // or fragment is '' and a missing one NONE. Email hosts keep their case, and an address literal
  // loses its brackets and the IPv6 tag.
  const Case cases[] = {
      {"parse::url::scheme('HTTPS://Cam-A.Example:8443/live/../feed?x=1#top')", "'https'"},
      {"parse::url::host('HTTPS://Cam-A.Example:8443/live/../feed?x=1#top')", "'cam-a.example'"},
      {"parse::url::domain('HTTPS://Cam-A.Example:8443/live/../feed?x=1#top')", "'cam-a.example'"},
      {"parse::url::port('HTTPS://Cam-A.Example:8443/live/../feed?x=1#top')", "8443"},
      {"parse::url::path('HTTPS://Cam-A.Example:8443/live/../feed?x=1#top')", "'/feed'"},
      {"parse::url::query('HTTPS://Cam-A.Example:8443/live/../feed?x=1#top')", "'x=1'"},
      {"parse::url::fragment('HTTPS://Cam-A.Example:8443/live/../feed?x=1#top')", "'top'"},
      {"parse::url::port('http://cam-a.example:80/')", "NONE"},
      {"parse::url::port('http://cam-a.example/')", "NONE"},
      {"parse::url::port('http://cam-a.example:8080/')", "8080"},
      {"parse::url::port('https://cam-a.example:443/')", "NONE"},
      {"parse::url::port('wss://cam-a.example:443/')", "NONE"},
      {"parse::url::port('ftp://cam-a.example:21/')", "NONE"},
      {"parse::url::port('http://cam-a.example:70000/')", "NONE"},
      {"parse::url::host('http://[2001:DB8:0:0:0:0:0:1]:8080/x')", "'[2001:db8::1]'"},
      {"parse::url::domain('http://[2001:db8::1]/x')", "NONE"},
      {"parse::url::host('http://192.168.0.10/x')", "'192.168.0.10'"},
      {"parse::url::host('http://0x7f.1/x')", "'127.0.0.1'"},
      {"parse::url::domain('http://192.168.0.10/x')", "NONE"},
      {"parse::url::host('http://B\u00dcCHER.example/')", "'xn--bcher-kva.example'"},
      {"parse::url::host('http://user:pw@cam-a.example/')", "'cam-a.example'"},
      {"parse::url::path('http://cam-a.example')", "'/'"},
      {"parse::url::path('http://cam-a.example/a b/./c/')", "'/a%20b/c/'"},
      {"parse::url::path('mailto:person@example.com')", "'person@example.com'"},
      {"parse::url::host('mailto:person@example.com')", "NONE"},
      {"parse::url::query('http://cam-a.example/?')", "''"},
      {"parse::url::query('http://cam-a.example/')", "NONE"},
      {"parse::url::fragment('http://cam-a.example/#')", "''"},
      {"parse::url::fragment('http://cam-a.example/')", "NONE"},
      {"parse::url::path('file:///var/log/cam.txt')", "'/var/log/cam.txt'"},
      {"parse::url::host('file:///var/log/cam.txt')", "NONE"},
      {"parse::url::host('cam://Room_North:99/x')", "'Room_North'"},
      {"parse::url::port('cam://room:99/x')", "99"},
      {"parse::url::scheme('/live/cam_a')", "NONE"},
      {"parse::url::path('/live/cam_a')", "NONE"},
      {"parse::url::host('cam_a.example')", "NONE"},
      {"parse::url::host('http://exa mple.com/')", "NONE"},
      {"parse::email::user('person.one@room-north.example')", "'person.one'"},
      {"parse::email::host('person.one@Room-North.example')", "'Room-North.example'"},
      {"parse::email::host('person@[192.0.2.1]')", "'192.0.2.1'"},
      {"parse::email::host('person@[IPv6:2001:db8:0:0:0:0:0:1]')", "'2001:db8::1'"},
      {"parse::email::user('person.example')", "NONE"},
      {"parse::email::host('person.example')", "NONE"},
      {"parse::email::host(1)",
       "InvalidArguments: Incorrect arguments for function parse::email::host(). Argument 1 was the wrong type. "
       "Expected a string but found 1"},
      {"parse::url::host()", "InvalidArguments: Incorrect arguments for function parse::url::host(). Expected 1 argument."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

// meta::id returns the key with its own type, be it text, integer, array or object. The strand
// s'person:1' reads like a record but is not converted to one, so it is refused.
TEST_F(StringBuiltinTest, RecordKeys) {
  const Case cases[] = {
      {"meta::id(person:one)", "'one'"},
      {"meta::id(person:1)", "1"},
      {"meta::id(person:['a', 1])", "['a', 1]"},
      {"meta::id(person:{ room: 'north' })", "{ room: 'north' }"},
      {"meta::id(s'person:1')",
       "InvalidArguments: Incorrect arguments for function meta::id(). Argument 1 was the wrong type. Expected a "
       "record but found s'person:1'"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(StringBuiltinTest, GeneratedRecordKeysAreFreshTexts) {
  // Builds the call as a syntax tree, so the key reaches meta::id as a generator and not as a
  // finished value. If the result is an error or no string, it returns an empty text, and the size
  // checks below fail without anything being dereferenced.
  const auto generated = [&](sql::Gen gen) {
    sql::Function f = sql::Function::Normal{"meta::id", {Value(sql::Thing{"person", sql::Id{gen}})}};
    auto r = eval::compute(Value(std::move(f)), dbs::Frame(ctx_, opt_, *txn_));
    EXPECT_TRUE(r.has_value());
    const auto* s = r ? std::get_if<sql::Strand>(&r->variant()) : nullptr;
    return s ? s->value : std::string();
  };
  const std::string rand = generated(sql::Gen::Rand);
  EXPECT_EQ(rand.size(), 20u);
  // npos means that no character falls outside the lower-case letters and digits.
  EXPECT_EQ(rand.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
  EXPECT_EQ(generated(sql::Gen::Ulid).size(), 26u);
  const std::string uuid = generated(sql::Gen::Uuid);
  // ASSERT stops the test on a wrong length, because the next line indexes into the text. Index 14
  // follows 8 digits, a hyphen, 4 digits and a hyphen; it is the first digit of the third group,
  // where a UUID carries its version.
  ASSERT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid[14], '7');
}

// Reads the session fields through full query evaluation, in three settings: no session value, a
// session object held by a parent context, and a session value of the wrong type.
TEST_F(StringBuiltinTest, SessionFields) {
  // No session value in the context: every field is missing.
  for (const char* f : {"db", "id", "ip", "ns", "origin", "sc", "sd", "token"}) {
    EXPECT_EQ(eval(std::string("session::") + f + "()"), "NONE") << f;
  }
  sql::Object session;
  session.entries["db"] = Value(sql::Strand{"room_db"});
  session.entries["ns"] = Value(sql::Strand{"room_ns"});
  session.entries["id"] = Value(sql::Strand{"session_one"});
  session.entries["ip"] = Value(sql::Strand{"192.0.2.7"});
  session.entries["or"] = Value(sql::Strand{"http://app.example"});
  session.entries["sc"] = Value(sql::Strand{"viewer"});
  session.entries["sd"] = Value(sql::Thing{"person", sql::Id{std::string("one")}});
  // A stored null must come back as NULL, which keeps it apart from a field that is missing and
  // reads as NONE.
  session.entries["tk"] = Value(Value::Null{});
  dbs::Context outer = dbs::Context::new_child(ctx_);
  outer.add_value("session", dbs::ContextValue::owned(Value(std::move(session))));
  dbs::Context inner = dbs::Context::new_child(outer);  // found through the parents
  const Case cases[] = {
      {"session::db()", "'room_db'"},
      {"session::ns()", "'room_ns'"},
      {"session::id()", "'session_one'"},
      {"session::ip()", "'192.0.2.7'"},
      {"session::origin()", "'http://app.example'"},
      {"session::sc()", "'viewer'"},
      {"session::sd()", "person:one"},
      {"session::token()", "NULL"},
      {"session::db(1)", "InvalidArguments: Incorrect arguments for function session::db(). Expected no arguments."},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_in(inner, c.text), c.expected) << c.text;
  // A session that is not an object has no fields.
  dbs::Context odd = dbs::Context::new_child(ctx_);
  // Picking a field from a plain string yields NONE, so a malformed session looks like an empty
  // one and raises no error.
  odd.add_value("session", dbs::ContextValue::owned(Value(sql::Strand{"x"})));
  EXPECT_EQ(eval_in(odd, "session::db()"), "NONE");
}

}  // namespace engine_fnc_string_builtins_test
}  // namespace tolvane::fnc
