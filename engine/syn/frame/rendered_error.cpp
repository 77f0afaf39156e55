/*
 * Turns a parse error into the text a user sees, and into a one-line debug form with named fields.
 * RenderedError::to_string writes the message and then appends what Snippet::to_string returns for
 * each snippet, adding the line feed a snippet leaves off. The debug methods nest in the same way
 * and quote their texts through util::quoted.
 */
#include "engine/syn/frame/rendered_error.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/util/debug_text.h"

namespace tolvane::syn {
namespace {

bool cut_start(Truncation t) { return t == Truncation::Start || t == Truncation::Both; }
bool cut_end(Truncation t) { return t == Truncation::End || t == Truncation::Both; }

const char* truncation_name(Truncation t) {
  switch (t) {
    case Truncation::None: return "None";
    case Truncation::Start: return "Start";
    case Truncation::End: return "End";
    case Truncation::Both: return "Both";
  }
  // Reached only by a value outside the four enumerators, which then prints as None.
  return "None";
}

}  // namespace

std::string Snippet::to_string() const {
  const std::string line_no = fmt::format("{}", location.line);
  const std::string gutter(line_no.size(), ' ');
  std::string out = gutter + " |\n";
  out += line_no + " | ";
  if (cut_start(truncation)) out += "...";
  out += source;
  if (cut_end(truncation)) out += "...";
  out += '\n';
  out += gutter + " | ";
  // Offsets come from the parser and fit the line; a hostile value must not exhaust memory.
  const std::uint64_t pad = offset + (cut_start(truncation) ? 3 : 0);
  // The three extra spaces stand under the leading "...": offset 4 on a line cut at its start
  // gives 7. Padding and carets are each capped at 65536.
  out.append(static_cast<std::size_t>(std::min<std::uint64_t>(pad, 1u << 16)), ' ');
  out.append(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 16)), '^');
  out += ' ';
  if (explain) out += *explain;
  return out;
}

std::string Snippet::debug() const {
  return fmt::format(
      "Snippet {{ source: {}, truncation: {}, location: Location {{ line: {}, column: {} }}, offset: {}, "
      "length: {}, explain: {} }}",
      util::quoted(source), truncation_name(truncation), location.line, location.column, offset, length,
      explain ? "Some(" + util::quoted(*explain) + ")" : std::string("None"));
}

std::string RenderedError::to_string() const {
  std::string out = text;
  out += '\n';
  for (const auto& s : snippets) {
    out += s.to_string();
    out += '\n';
  }
  return out;
}

std::string RenderedError::debug() const {
  std::string list;
  for (std::size_t i = 0; i < snippets.size(); ++i) {
    if (i) list += ", ";
    list += snippets[i].debug();
  }
  return fmt::format("RenderedError {{ text: {}, snippets: [{}] }}", util::quoted(text), list);
}

}  // namespace tolvane::syn
