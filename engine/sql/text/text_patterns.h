// Fixed patterns of the text built-ins, compiled once per process on first use.
#pragma once

#include <string_view>

namespace re2 {
class RE2;
}

namespace tolvane::sql {

inline constexpr std::string_view kSlugPatternText = "[^a-z0-9-_]";
inline constexpr std::string_view kDashRunPatternText = "-+";
inline constexpr std::string_view kLatitudePatternText = R"(^[-+]?([1-8]?\d(\.\d+)?|90(\.0+)?)$)";
inline constexpr std::string_view kLongitudePatternText =
    R"(^[-+]?((1[0-7]\d|[1-9]?\d)(\.\d+)?|180(\.0+)?)$)";

const re2::RE2& slug_pattern();
const re2::RE2& dash_run_pattern();
const re2::RE2& latitude_pattern();
const re2::RE2& longitude_pattern();

// Whether the whole text is a latitude (-90 to 90) or a longitude (-180 to 180) in decimal degrees.
bool is_latitude(std::string_view text);
bool is_longitude(std::string_view text);

}  // namespace tolvane::sql
