/*
 * Renders an error message with source excerpts, either as text for display or as a structural
 * debug form. The display path concatenates strings, putting a row of carets under each excerpt.
 * The debug path passes one writer down through nested callbacks, so an error, its snippets and
 * their locations are written through the same builders.
 */
#include "engine/err/rendered_error.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/util/debug_builder.h"
#include "engine/util/debug_layout.h"
#include "engine/util/debug_text.h"

namespace tolvane::err {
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
  // Reached only by a value outside the four enumerators; it keeps the function returning a valid
  // string.
  return "None";
}

void rendered_snippet_debug(util::DebugOut& o, const Snippet& s) {
  // The inner lambda captures n by value because it runs after the outer call has returned and its
  // parameter is gone.
  const auto number = [](std::uint64_t n) { return [n](util::DebugOut& w) { w.write(fmt::format("{}", n)); }; };
  util::DebugRecord(o, "Snippet")
      .field("source", [&](util::DebugOut& w) { w.write(util::quoted(s.source)); })
      .field("truncation", [&](util::DebugOut& w) { w.write(truncation_name(s.truncation)); })
      .field("location",
             [&](util::DebugOut& w) {
               util::DebugRecord(w, "Location")
                   .field("line", number(s.location.line))
                   .field("column", number(s.location.column))
                   .finish();
             })
      .field("offset", number(s.offset))
      .field("length", number(s.length))
      .field("explain",
             [&](util::DebugOut& w) {
               // An absent explanation prints as None, a present one as Some("...").
               if (!s.explain) {
                 w.write("None");
                 return;
               }
               util::DebugTuple(w, "Some").field([&](util::DebugOut& v) { v.write(util::quoted(*s.explain)); }).finish();
             })
      .finish();
}

void rendered_error_debug(util::DebugOut& o, const RenderedError& e) {
  util::DebugRecord(o, "RenderedError")
      .field("text", [&](util::DebugOut& w) { w.write(util::quoted(e.text)); })
      .field("snippets",
             [&](util::DebugOut& w) {
               util::DebugList list(w);
               for (const auto& s : e.snippets) list.entry([&](util::DebugOut& v) { rendered_snippet_debug(v, s); });
               list.finish();
             })
      .finish();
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
  // A cut start puts "..." before the source, so the carets move three further: offset 4 pads by
  // 7. Padding and carets are each capped at 65536 characters.
  out.append(static_cast<std::size_t>(std::min<std::uint64_t>(pad, 1u << 16)), ' ');
  out.append(static_cast<std::size_t>(std::min<std::uint64_t>(length, 1u << 16)), '^');
  out += ' ';
  if (explain) out += *explain;
  return out;
}

// The result always ends in a newline; without snippets it is just the text and that newline.
std::string RenderedError::to_string() const {
  std::string out = text;
  out += '\n';
  for (const auto& s : snippets) {
    out += s.to_string();
    out += '\n';
  }
  return out;
}

// In the layout the whole text was asked for (engine/util/debug_layout.h).
std::string Snippet::debug() const {
  util::DebugOut o(util::multi_line_debug_requested());
  rendered_snippet_debug(o, *this);
  return o.take();
}

std::string RenderedError::debug() const {
  // The layout is read once here; snippets are written through rendered_snippet_debug rather than
  // Snippet::debug(), which would ask for the layout again and start a separate output.
  util::DebugOut o(util::multi_line_debug_requested());
  rendered_error_debug(o, *this);
  return o.take();
}

}  // namespace tolvane::err
