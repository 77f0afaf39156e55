/*
 * Classifies a renderer name by searching it for three known words, ignoring case; an empty or
 * blank name is settled before the search.
 */
#include "desktop/shell/software_rasterizer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tolvane::desktop::shell {

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return std::ranges::search(text, word, [](char a, char b) {
           // tolower is undefined for negative values other than EOF, so each char is cast to
           // unsigned char first.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }).begin() != text.end();
}

}  // namespace

bool is_software_rasterizer(std::string_view gl_renderer) {
  if (gl_renderer.find_first_not_of(" \t") == std::string_view::npos) return true;
  constexpr std::array<std::string_view, 3> kWords{"llvmpipe", "softpipe", "software"};
  return std::ranges::any_of(kWords, [&](std::string_view w) { return contains_ignoring_case(gl_renderer, w); });
}

}  // namespace tolvane::desktop::shell
