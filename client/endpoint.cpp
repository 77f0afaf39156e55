/*
 * Turns a storage directory into an Endpoint and sorts address schemes into kinds.
 * storage_endpoint_from_path runs the path through expand_home_dir, then clean_path, and puts the
 * protocol text in front; the disk is not consulted, so a directory that does not exist gives an
 * endpoint all the same. parse_url and scheme_kind_from_scheme are separate steps: the first
 * lower-cases the scheme, the second matches it exactly.
 */
#include "client/endpoint.h"

#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/cnf/environment.h"
#include "engine/util/encoding.h"

namespace tolvane::client {
namespace {

struct SchemeEntry {
  std::string_view text;
  SchemeKind kind;
};

constexpr std::array<SchemeEntry, 11> kSchemes{{
    {"http", SchemeKind::Http},
    {"https", SchemeKind::Https},
    {"ws", SchemeKind::Ws},
    {"wss", SchemeKind::Wss},
    {"fdb", SchemeKind::FoundationDb},
    {"mem", SchemeKind::Memory},
    {"rocksdb", SchemeKind::RocksDb},
    {"file", SchemeKind::File},
    {"speedb", SchemeKind::SpeeDb},
    {"tikv", SchemeKind::TiKv},
    {"nimbrakv", SchemeKind::NimbraKv},
}};

constexpr std::string_view kStorageProtocol = "speedb://";

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The variable as text, or "." when it is unset or not UTF-8.
std::string home_variable(const char* name) {
  std::optional<std::string> v = cnf::environment_text(name);
  if (!v || !util::is_utf8(*v)) return ".";
  return std::move(*v);
}

}  // namespace

Scheme scheme_kind_from_scheme(std::string_view scheme) {
  for (const auto& e : kSchemes) {
    if (e.text == scheme) return Scheme{e.kind, {}};
  }
  return Scheme{SchemeKind::Unsupported, std::string(scheme)};
}

bool is_remote(SchemeKind kind) {
  return kind == SchemeKind::Http || kind == SchemeKind::Https || kind == SchemeKind::Ws ||
         kind == SchemeKind::Wss;
}

std::optional<Url> parse_url(std::string_view text) {
  std::size_t colon = text.find(':');
  // Empty text has no colon and leaves at the first test, so text[0] is read only when there is a
  // character.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(text[0])) return std::nullopt;
  std::string scheme;
  scheme.reserve(colon);
  for (char c : text.substr(0, colon)) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return Url{std::move(scheme), std::string(text.substr(colon + 1))};
}

std::string expand_home_dir(std::string_view path) {
  if (path.size() >= 2 && path.starts_with("~/")) return home_variable("HOME") + "/" + std::string(path.substr(2));
  if (path.size() >= 2 && path.starts_with("~\\")) {
    return home_variable("HOMEPATH") + "\\" + std::string(path.substr(2));
  }
  return std::string(path);
}

std::string clean_path(std::string_view path) {
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> names;  // plain names and the ".." that could not be folded
  std::size_t pos = 0;
  // `<=` lets an empty last part through, which is skipped below; the loop ends because the last
  // part sets pos to size + 1.
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A kept ".." must not be folded by the next one. "a/b/../../.." drops b, then a, and keeps
      // the third "..", while "../../a" keeps both.
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!rooted) {
        names.push_back(part);  // nothing to fold it against; right after the root it just goes
      }
      continue;
    }
    names.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(names[i]);
  }
  if (out.empty()) out = ".";
  return out;
}

std::string endpoint_path_text(std::string_view protocol, std::string_view path) {
  // Expansion comes first: with HOME=/home/op, "~/../x" becomes "/home/op/../x" and then
  // "/home/x", whereas cleaning first would fold the "~" away. The protocol is added last, since
  // cleaning would shrink its "//" to one slash.
  return std::string(protocol) + clean_path(expand_home_dir(path));
}

Endpoint storage_endpoint_from_path(std::string_view path) {
  Endpoint e;
  e.url = Url{"speedb", "//"};
  e.path = endpoint_path_text(kStorageProtocol, path);
  return e;
}

}  // namespace tolvane::client
