// Text forms shared by the debug renderings and by the messages that quote a text or show a float.
// Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::util {

// A text in its quoted debug form: a double quote, the text with backslash, double quote, tab,
// line feed, carriage return and NUL written as \\ \" \t \n \r \0, other non-printable characters
// (controls, format characters, separators other than the space, private-use and unassigned
// code points) and combining marks as \u{lower-case hex}, then a double quote. Printable
// characters, also beyond ASCII, and single quotes stay as they are. Bytes that are not UTF-8 are
// written as \x{hh} so that the result is always valid UTF-8.
std::string quoted(std::string_view text);

// A float as a message shows it: the shortest decimal that reads back as the same number, never
// with an exponent and without a fractional part when the number is whole ("3", "0.25",
// "100000000000000000000"); "NaN", "inf" and "-inf" for the non-finite values.
std::string float_text(double value);
std::string float_text(float value);

// As float_text, but a finite whole number keeps a fractional part ("3.0").
std::string float_with_point(double value);
std::string float_with_point(float value);

// A float in debug form: as float_with_point when the magnitude is zero or from 0.0001 up to below
// 10^16, else the shortest exponent form ("1e16", "1.5e-5", "-2e-300").
std::string float_debug(double value);
std::string float_debug(float value);

// The bytes as text with every sequence that is not UTF-8 replaced by U+FFFD (how a path of the
// operating system is shown).
std::string utf8_lossy(std::string_view bytes);

}  // namespace tolvane::util
