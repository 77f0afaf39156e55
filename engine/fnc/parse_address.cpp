// parse::url::* and parse::email::*: one part of an absolute URL or of an e-mail address, NONE when
// the text does not parse or the part is missing.
#include <tuple>
#include <utility>

#include "engine/fnc/builtins.h"
#include "engine/fnc/decode_args.h"
#include "engine/fnc/email_address.h"
#include "engine/fnc/url.h"

namespace tolvane::fnc {
namespace parse_detail {
namespace {

// Keeps a missing part apart from an empty one: nullopt becomes NONE, while a present but empty
// string becomes an empty text.
sql::Value text_or_none(std::optional<std::string> text) {
  if (!text) return sql::Value();
  return sql::Value(sql::Strand{std::move(*text)});
}

// Wrong arguments fail in the decoding, before any parsing; text that is no URL is not an error
// and gives NONE. The callback owns the parsed Url and returns a finished value, so each part can
// decide for itself when it is NONE.
template <class Part>
Result<sql::Value> url_part(std::string_view name, Args args, Part part) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  std::optional<Url> url = parse_url(text);
  if (!url) return sql::Value();
  return part(std::move(*url));
}

// Works as url_part does, except that the callback returns the bare string and the wrapping
// happens here: once an address parses, the answer is a text and not NONE.
template <class Part>
Result<sql::Value> email_part(std::string_view name, Args args, Part part) {
  auto [text] = TRY(decode_args<arg::Text>(name, std::move(args)));
  std::optional<EmailAddress> address = parse_email(text);
  if (!address) return sql::Value();
  return sql::Value(sql::Strand{part(std::move(*address))});
}

}  // namespace
}  // namespace parse_detail

// Narrower than parse_url_host: a host of another kind than Domain gives NONE here, although
// parse_url_host still returns its text.
Result<sql::Value> parse_url_domain(std::string_view name, Args args) {
  return parse_detail::url_part(name, std::move(args), [](Url u) {
    if (u.host_kind != Url::HostKind::Domain) return sql::Value();
    return sql::Value(sql::Strand{std::move(u.host)});
  });
}
Result<sql::Value> parse_url_fragment(std::string_view name, Args args) {
  return parse_detail::url_part(name, std::move(args),
                                [](Url u) { return parse_detail::text_or_none(std::move(u.fragment)); });
}
// The host kind decides, not the string: only HostKind::None gives NONE.
Result<sql::Value> parse_url_host(std::string_view name, Args args) {
  return parse_detail::url_part(name, std::move(args), [](Url u) {
    if (u.host_kind == Url::HostKind::None) return sql::Value();
    return sql::Value(sql::Strand{std::move(u.host)});
  });
}
// A parsed URL yields its path as a text even when that path is empty.
Result<sql::Value> parse_url_path(std::string_view name, Args args) {
  return parse_detail::url_part(name, std::move(args), [](Url u) { return sql::Value(sql::Strand{std::move(u.path)}); });
}
// The port is widened to a 64-bit integer so that the answer is an Int number, not a text.
Result<sql::Value> parse_url_port(std::string_view name, Args args) {
  return parse_detail::url_part(name, std::move(args), [](Url u) {
    if (!u.port) return sql::Value();
    return sql::Value(sql::Number(static_cast<std::int64_t>(*u.port)));
  });
}
Result<sql::Value> parse_url_query(std::string_view name, Args args) {
  return parse_detail::url_part(name, std::move(args),
                                [](Url u) { return parse_detail::text_or_none(std::move(u.query)); });
}
Result<sql::Value> parse_url_scheme(std::string_view name, Args args) {
  return parse_detail::url_part(name, std::move(args),
                                [](Url u) { return sql::Value(sql::Strand{std::move(u.scheme)}); });
}

// The lambda's deduced return type is a value, not a reference, so the host is moved into a new
// string before the parameter is destroyed.
Result<sql::Value> parse_email_host(std::string_view name, Args args) {
  return parse_detail::email_part(name, std::move(args), [](EmailAddress a) { return std::move(a.host); });
}
Result<sql::Value> parse_email_user(std::string_view name, Args args) {
  return parse_detail::email_part(name, std::move(args), [](EmailAddress a) { return std::move(a.user); });
}

}  // namespace tolvane::fnc
