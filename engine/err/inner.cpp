#include "engine/err/inner.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "engine/util/debug_text.h"

namespace tolvane::err {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

IoErrorKind kind_of_errno(int code) {
  switch (code) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EINVAL: return IoErrorKind::InvalidInput;
    case EINTR: return IoErrorKind::Interrupted;
    case ENOMEM: return IoErrorKind::OutOfMemory;
    case ENOSYS:
    case ENOTSUP: return IoErrorKind::Unsupported;
    default: return IoErrorKind::Other;
  }
}

}  // namespace

std::string_view name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::AlreadyExists: return "AlreadyExists";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::WriteZero: return "WriteZero";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::Unsupported: return "Unsupported";
    case IoErrorKind::OutOfMemory: return "OutOfMemory";
    case IoErrorKind::Other: return "Other";
  }
  return "Other";
}

IoError IoError::from_errno(int code) {
  return IoError{kind_of_errno(code), std::generic_category().message(code), code};
}

IoError IoError::custom(IoErrorKind kind, std::string message) {
  return IoError{kind, std::move(message), std::nullopt};
}

IoError IoError::unexpected_eof() { return custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"); }

std::string IoError::to_string() const { return message; }

std::string IoError::debug() const {
  if (os_code) {
    return fmt::format("Os {{ code: {}, kind: {}, message: {} }}", *os_code, name(kind), util::quoted(message));
  }
  return fmt::format("Error {{ kind: {}, message: {} }}", name(kind), util::quoted(message));
}

std::string KeyEncodeError::to_string() const {
  return std::visit(Overloaded{[](const Message& m) { return m.text; },
                               [](const IoError& e) { return e.to_string(); }},
                    kind);
}

std::string KeyEncodeError::debug() const {
  return std::visit(Overloaded{[](const Message& m) { return "Message(" + util::quoted(m.text) + ")"; },
                               [](const IoError& e) { return "Io(" + e.debug() + ")"; }},
                    kind);
}

std::string KeyDecodeError::to_string() const {
  return std::visit(
      Overloaded{[](const DeserializeAnyUnsupported&) { return std::string("ranqel is not a self-describing format"); },
                 [](const UnexpectedEof&) { return std::string("Encountered unexpected EOF when deserializing UTF8"); },
                 [](const InvalidUtf8&) { return std::string("Attempted to deserialize invalid UTF8"); },
                 [](const Message& m) { return m.text; },
                 [](const IoError& e) { return e.to_string(); }},
      kind);
}

std::string KeyDecodeError::debug() const {
  return std::visit(Overloaded{[](const DeserializeAnyUnsupported&) { return std::string("DeserializeAnyUnsupported"); },
                               [](const UnexpectedEof&) { return std::string("UnexpectedEof"); },
                               [](const InvalidUtf8&) { return std::string("InvalidUtf8"); },
                               [](const Message& m) { return "Message(" + util::quoted(m.text) + ")"; },
                               [](const IoError& e) { return "Io(" + e.debug() + ")"; }},
                    kind);
}

std::string RevisionError::to_string() const {
  return std::visit(
      Overloaded{[](const Io& e) { return fmt::format("An IO error occured: {}", e.code); },
                 [](const Serialize& e) { return "A serialization error occured: " + e.text; },
                 [](const Deserialize& e) { return "A deserialization error occured: " + e.text; },
                 [](const Conversion& e) { return "A user generated conversion error occured: " + e.text; }},
      kind);
}

std::string RevisionError::debug() const {
  return std::visit(Overloaded{[](const Io& e) { return fmt::format("Io({})", e.code); },
                               [](const Serialize& e) { return "Serialize(" + util::quoted(e.text) + ")"; },
                               [](const Deserialize& e) { return "Deserialize(" + util::quoted(e.text) + ")"; },
                               [](const Conversion& e) { return "Conversion(" + util::quoted(e.text) + ")"; }},
                    kind);
}

std::string BinaryCodecError::to_string() const {
  return std::visit(
      Overloaded{
          [](const IoError& e) { return "io error: " + e.to_string(); },
          [](const InvalidUtf8Encoding& e) { return "string is not valid utf8: " + e.failure.to_string(); },
          [](const InvalidBoolEncoding& e) {
            return fmt::format("invalid u8 while decoding bool, expected 0 or 1, found {}", e.value);
          },
          [](const InvalidCharEncoding&) { return std::string("char is not valid"); },
          [](const InvalidTagEncoding& e) { return fmt::format("tag for enum is not valid, found {}", e.tag); },
          [](const DeserializeAnyNotSupported&) {
            return std::string("the binary codec cannot read an item of unstated type");
          },
          [](const SizeLimit&) { return std::string("the size limit has been reached"); },
          [](const SequenceMustHaveLength&) { return std::string("sequences must have a known length"); },
          [](const Custom& e) { return e.text; }},
      kind);
}

std::string BinaryCodecError::debug() const {
  return std::visit(
      Overloaded{[](const IoError& e) { return "Io(" + e.debug() + ")"; },
                 [](const InvalidUtf8Encoding& e) { return "InvalidUtf8Encoding(" + err::debug(e.failure) + ")"; },
                 [](const InvalidBoolEncoding& e) { return fmt::format("InvalidBoolEncoding({})", e.value); },
                 [](const InvalidCharEncoding&) { return std::string("InvalidCharEncoding"); },
                 [](const InvalidTagEncoding& e) { return fmt::format("InvalidTagEncoding({})", e.tag); },
                 [](const DeserializeAnyNotSupported&) { return std::string("DeserializeAnyNotSupported"); },
                 [](const SizeLimit&) { return std::string("SizeLimit"); },
                 [](const SequenceMustHaveLength&) { return std::string("SequenceMustHaveLength"); },
                 [](const Custom& e) { return "Custom(" + util::quoted(e.text) + ")"; }},
      kind);
}

std::string FstFailure::to_string() const {
  return std::visit(Overloaded{[](const Fst& e) { return e.text; }, [](const IoError& e) { return e.to_string(); }},
                    kind);
}

std::string FstFailure::debug() const {
  return std::visit(Overloaded{[](const Fst& e) { return "Fst(" + util::quoted(e.text) + ")"; },
                               [](const IoError& e) { return "Io(" + e.debug() + ")"; }},
                    kind);
}

std::optional<FromUtf8Error> FromUtf8Error::check(std::string_view bytes) {
  auto failure = util::utf8_check(bytes);
  if (!failure) return std::nullopt;
  return FromUtf8Error{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), *failure};
}

std::string FromUtf8Error::to_string() const { return error.to_string(); }

std::string FromUtf8Error::debug() const {
  std::string list;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) list += ", ";
    list += fmt::format("{}", bytes[i]);
  }
  return fmt::format("FromUtf8Error {{ bytes: [{}], error: {} }}", list, err::debug(error));
}

std::string debug(const util::Utf8Failure& failure) {
  return fmt::format("Utf8Error {{ valid_up_to: {}, error_len: {} }}", failure.valid_up_to,
                     failure.error_len ? fmt::format("Some({})", *failure.error_len) : std::string("None"));
}

std::string ObjectStoreError::debug() const { return "Generic(" + util::quoted(message) + ")"; }

std::string AccessError::to_string() const {
  return std::visit(Overloaded{[](const InvalidRole& e) { return "Invalid role '" + e.role + "'"; },
                               [](const NotAllowed&) { return std::string("Not enough permissions to perform this action"); }},
                    kind);
}

std::string AccessError::debug() const {
  return std::visit(
      Overloaded{[](const InvalidRole& e) { return "InvalidRole(" + util::quoted(e.role) + ")"; },
                 [](const NotAllowed& e) {
                   return fmt::format("NotAllowed {{ actor: {}, action: {}, resource: {} }}", util::quoted(e.actor),
                                      util::quoted(e.action), util::quoted(e.resource));
                 }},
      kind);
}

}  // namespace tolvane::err
