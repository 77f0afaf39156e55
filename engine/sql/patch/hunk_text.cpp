/*
 * Turns hunks into patch text and patch text back into hunks. Writing goes from hunks_text, or
 * from replaced_hunk_text when there is just one replacement, through the same coordinate and
 * escaping helpers, so both give the same form. Reading splits the patch into lines, takes a
 * header and then runs up to the next header, and undoes the escaping of each run. The writing and
 * reading helpers are inverses and have to change together. Reading stops at the first bad line
 * and returns no partial list.
 */
#include "engine/sql/patch/hunk_text.h"

#include <charconv>
#include <optional>
#include <utility>

namespace tolvane::sql::text_patch_detail {
namespace {

// Header numbers beyond this cannot describe a real text and would only risk overflow.
constexpr Index kMaxHeaderNumber = Index{1} << 40;

// The percent sign is missing from the list on purpose: it is written as %25, so a % in patch text
// can only start an escape. A newline becomes %0A, which keeps every run on one line.
bool unescaped(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char k : std::string_view("-_.!~*'();/?:@&=+$,# ")) {
    if (c == k) return true;
  }
  return false;
}

void append_escaped_bytes(std::string_view bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    if (unescaped(c)) {
      out.push_back(c);
    } else {
      // char may be signed; without the cast a byte from 0x80 up could give a negative index into
      // kHex. The two bytes C3 A9 come out as %C3%A9.
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
}

void append_escaped(const Text& t, std::string& out) {
  std::string bytes;  // one character's, never past the short form: no copy of the run is made
  for (const char32_t cp : t) {
    bytes.clear();
    encode_to(cp, bytes);
    append_escaped_bytes(bytes, out);
  }
}

// `start` is 0-based and the text 1-based, except for an empty range, which names the position
// before it. With start 5, length 0 gives "5,0", length 1 gives "6" and length 3 gives "6,3".
void append_coords(Index start, Index length, std::string& out) {
  if (length == 0) {
    out += std::to_string(start) + ",0";
  } else if (length == 1) {
    out += std::to_string(start + 1);
  } else {
    out += std::to_string(start + 1) + "," + std::to_string(length);
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Collects all bytes before decoding, since one character may be spread over several escapes.
// Characters other than % pass through as they are, so a + stays a +.
std::expected<Text, TextPatchError> unescape(std::string_view s) {
  std::string bytes;
  bytes.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      bytes.push_back(s[i]);
      continue;
    }
    // A digit past the end counts as -1, so a run cut off in mid-escape, such as "%4", is refused
    // instead of read beyond its end.
    const int hi = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::unexpected(TextPatchError::kInvalidInput);
    bytes.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return decode(bytes);
}

// One number of a hunk header: digits only, within reason.
std::optional<Index> header_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // from_chars would accept a leading minus for a signed number, so signs are ruled out here; a
  // number too large for Index is caught by `ec`.
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  Index n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n > kMaxHeaderNumber) return std::nullopt;
  return n;
}

// "start" or "start,length" of one side: 1-based start, a missing length is 1, a length of 0
// names the empty range after `start`.
bool read_range(std::string_view s, Index& start, Index& length) {
  // Without a comma the first substr yields the whole text, so "6" reads as start 5, length 1.
  const std::size_t comma = s.find(',');
  const auto first = header_number(s.substr(0, comma));
  if (!first) return false;
  start = *first;
  if (comma == std::string_view::npos) {
    start -= 1;
    length = 1;
    return true;
  }
  const std::string_view second = s.substr(comma + 1);
  const auto n = header_number(second);
  if (!n) return false;
  length = *n;
  // Undoes append_coords: "6,3" gives start 5, while "5,0" keeps 5 because an empty range was
  // written without the added 1.
  if (second != "0") start -= 1;
  return true;
}

// "@@ -a[,b] +c[,d] @@"
bool read_header(std::string_view line, Hunk& hunk) {
  constexpr std::string_view kOpen = "@@ -";
  constexpr std::string_view kClose = " @@";
  // The length test comes first so that the opening and closing marks cannot overlap and the
  // subtractions below cannot wrap around. Nothing may follow the closing mark.
  if (line.size() < kOpen.size() + kClose.size() || line.substr(0, kOpen.size()) != kOpen ||
      line.substr(line.size() - kClose.size()) != kClose) {
    return false;
  }
  const std::string_view body = line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size());
  const std::size_t split = body.find(" +");
  if (split == std::string_view::npos) return false;
  return read_range(body.substr(0, split), hunk.start1, hunk.length1) &&
         read_range(body.substr(split + 2), hunk.start2, hunk.length2);
}

}  // namespace

// Both sides share one start, as no earlier hunk shifts the second text. With "ab" before, "c"
// removed, "xy" inserted, "d" after and start 0, the header is "@@ -1,4 +1,5 @@".
std::string replaced_hunk_text(std::string_view before, std::string_view removed, std::string_view inserted,
                               std::string_view after, Index start) {
  std::string out;
  out.reserve(48 + before.size() + removed.size() + inserted.size() + after.size() + 8);
  // In characters, as a patch counts.
  const Index around = static_cast<Index>(characters(before) + characters(after));
  const auto length = [&](std::string_view middle) { return around + static_cast<Index>(characters(middle)); };
  out += "@@ -";
  append_coords(start, length(removed), out);
  out += " +";
  append_coords(start, length(inserted), out);
  out += " @@\n";
  const auto line = [&](char sign, std::string_view run) {
    // An empty run gets no line, so a pure insertion or deletion looks just as it does from
    // hunks_text.
    if (run.empty()) return;
    out.push_back(sign);
    append_escaped_bytes(run, out);
    out.push_back('\n');
  };
  line(' ', before);
  line('-', removed);
  line('+', inserted);
  line(' ', after);
  return out;
}

std::string hunks_text(const std::vector<Hunk>& hunks) {
  std::string out;
  // Sized for the runs as they are (each character one byte at least): a replaced text's patch is
  // written without growing past twice its size.
  std::size_t least = 0;
  for (const Hunk& h : hunks) {
    // 48 is an allowance for the header line; the 2 added per run are its sign and newline.
    least += 48;
    for (const Diff& d : h.diffs) least += d.text.size() + 2;
  }
  out.reserve(least);
  for (const Hunk& h : hunks) {
    out += "@@ -";
    append_coords(h.start1, h.length1, out);
    out += " +";
    append_coords(h.start2, h.length2, out);
    out += " @@\n";
    for (const Diff& d : h.diffs) {
      out.push_back(d.op == Op::kInsert ? '+' : d.op == Op::kDelete ? '-' : ' ');
      append_escaped(d.text, out);
      out.push_back('\n');
    }
  }
  return out;
}

std::expected<std::vector<Hunk>, TextPatchError> read_hunks(std::string_view patch) {
  std::vector<Hunk> hunks;
  if (patch.empty()) return hunks;
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = patch.find('\n', start);
    lines.push_back(patch.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::size_t i = 0;
  while (i < lines.size()) {
    Hunk hunk;
    // Blank lines are skipped only after a header, so a patch that begins with one is malformed.
    if (!read_header(lines[i], hunk)) return std::unexpected(TextPatchError::kMalformedPatch);
    ++i;
    while (i < lines.size()) {
      const std::string_view line = lines[i];
      if (line.empty()) {  // a blank line (the one after the last newline) carries nothing
        ++i;
        continue;
      }
      const char sign = line.front();
      // Each run line starts with its sign, so an @ in front can only be the next header; the
      // outer loop reads it.
      if (sign == '@') break;
      Op op;
      if (sign == '+') op = Op::kInsert;
      else if (sign == '-') op = Op::kDelete;
      else if (sign == ' ') op = Op::kEqual;
      else return std::unexpected(TextPatchError::kMalformedPatch);
      auto text = unescape(line.substr(1));
      if (!text) return std::unexpected(text.error());
      hunk.diffs.push_back({op, std::move(*text)});
      ++i;
    }
    hunks.push_back(std::move(hunk));
  }
  return hunks;
}

}  // namespace tolvane::sql::text_patch_detail
