/*
 * Gives the wrapped lower-level errors their two texts: a short message from to_string() and a
 * structural form from debug(). Most of the types hold a variant called kind, and both forms visit
 * it, one lambda per alternative. A debug() call goes through inner_render, which makes the output
 * in the requested layout, hands it to the writer for that type and takes the finished string. The
 * writers call each other for nested parts, so an I/O error looks the same inside each error that
 * wraps it. The factories that build an IoError or a FromUtf8Error are here too.
 */
#include "engine/err/inner.h"

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "engine/util/debug_builder.h"
#include "engine/util/debug_layout.h"
#include "engine/util/debug_text.h"

namespace tolvane::err {
namespace {

// Merges several lambdas into one visitor whose call operator is chosen by the alternative's type.
// The visitors here have no catch-all lambda, so an alternative added to a variant fails to
// compile until each visit handles it.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Many codes fall onto one kind: EACCES and EPERM both give PermissionDenied, and an unlisted code
// gives Other. The mapping can't be reversed, which is why from_errno also stores the code itself.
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

// The debug forms, written once through the shared builder so that the compact and the multi-line
// layouts follow from the same calls.
void inner_text(util::DebugOut& o, std::string_view text) { o.write(util::quoted(text)); }

// fmt prints std::uint8_t as a number, so a byte of 65 comes out as 65 and not as the letter A.
template <class N>
void inner_number(util::DebugOut& o, N n) {
  o.write(fmt::format("{}", n));
}

// Name("text")
void inner_text_tuple(util::DebugOut& o, std::string_view name, std::string_view text) {
  util::DebugTuple(o, name).field([&](util::DebugOut& w) { inner_text(w, text); }).finish();
}

void inner_io(util::DebugOut& o, const IoError& e) {
  // Tests whether a code is present, not its value, so a stored code of 0 still takes this branch.
  // An error from from_errno(ENOENT) becomes an Os record with code, kind NotFound and message;
  // one from custom() has no code and becomes the Error record below.
  if (e.os_code) {
    util::DebugRecord(o, "Os")
        .field("code", [&](util::DebugOut& w) { inner_number(w, *e.os_code); })
        .field("kind", [&](util::DebugOut& w) { w.write(name(e.kind)); })
        .field("message", [&](util::DebugOut& w) { inner_text(w, e.message); })
        .finish();
    return;
  }
  util::DebugRecord(o, "Error")
      .field("kind", [&](util::DebugOut& w) { w.write(name(e.kind)); })
      .field("message", [&](util::DebugOut& w) { inner_text(w, e.message); })
      .finish();
}

// Io(<the I/O error>)
void inner_io_tuple(util::DebugOut& o, const IoError& e) {
  util::DebugTuple(o, "Io").field([&](util::DebugOut& w) { inner_io(w, e); }).finish();
}

void inner_utf8(util::DebugOut& o, const util::Utf8Failure& f) {
  util::DebugRecord(o, "Utf8Error")
      .field("valid_up_to", [&](util::DebugOut& w) { inner_number(w, f.valid_up_to); })
      .field("error_len",
             [&](util::DebugOut& w) {
               // The length is optional: absent it is written as a bare None, while a length of 1
               // is written as 1 inside Some.
               if (!f.error_len) {
                 w.write("None");
                 return;
               }
               util::DebugTuple(w, "Some").field([&](util::DebugOut& v) { inner_number(v, *f.error_len); }).finish();
             })
      .finish();
}

// In the layout the whole text was asked for (engine/util/debug_layout.h).
template <class F>
std::string inner_render(F&& write) {
  // The layout is fixed once, when the output is made. Writers therefore never ask for it
  // themselves, and one text can't mix the two layouts.
  util::DebugOut o(util::multi_line_debug_requested());
  write(o);
  return o.take();
}

void inner_key_encode(util::DebugOut& o, const KeyEncodeError& e) {
  std::visit(Overloaded{[&](const KeyEncodeError::Message& m) { inner_text_tuple(o, "Message", m.text); },
                        [&](const IoError& io) { inner_io_tuple(o, io); }},
             e.kind);
}

void inner_key_decode(util::DebugOut& o, const KeyDecodeError& e) {
  // Alternatives without data are written as their bare name; those with data become a tuple
  // around it.
  std::visit(Overloaded{[&](const KeyDecodeError::DeserializeAnyUnsupported&) { o.write("DeserializeAnyUnsupported"); },
                        [&](const KeyDecodeError::UnexpectedEof&) { o.write("UnexpectedEof"); },
                        [&](const KeyDecodeError::InvalidUtf8&) { o.write("InvalidUtf8"); },
                        [&](const KeyDecodeError::Message& m) { inner_text_tuple(o, "Message", m.text); },
                        [&](const IoError& io) { inner_io_tuple(o, io); }},
             e.kind);
}

void inner_revision(util::DebugOut& o, const RevisionError& e) {
  std::visit(Overloaded{[&](const RevisionError::Io& io) {
                          // Io here is this type's own alternative, which carries just a number,
                          // so it can't go through inner_io_tuple: code 5 is shown as 5 inside Io,
                          // with no kind or message.
                          util::DebugTuple(o, "Io").field([&](util::DebugOut& w) { inner_number(w, io.code); }).finish();
                        },
                        [&](const RevisionError::Serialize& x) { inner_text_tuple(o, "Serialize", x.text); },
                        [&](const RevisionError::Deserialize& x) { inner_text_tuple(o, "Deserialize", x.text); },
                        [&](const RevisionError::Conversion& x) { inner_text_tuple(o, "Conversion", x.text); }},
             e.kind);
}

void inner_binary(util::DebugOut& o, const BinaryCodecError& e) {
  using B = BinaryCodecError;
  std::visit(
      Overloaded{[&](const IoError& io) { inner_io_tuple(o, io); },
                 [&](const B::InvalidUtf8Encoding& x) {
                   // Nests the whole UTF-8 failure record, so the position and length of the bad
                   // sequence stay visible.
                   util::DebugTuple(o, "InvalidUtf8Encoding")
                       .field([&](util::DebugOut& w) { inner_utf8(w, x.failure); })
                       .finish();
                 },
                 [&](const B::InvalidBoolEncoding& x) {
                   util::DebugTuple(o, "InvalidBoolEncoding")
                       .field([&](util::DebugOut& w) { inner_number(w, x.value); })
                       .finish();
                 },
                 [&](const B::InvalidCharEncoding&) { o.write("InvalidCharEncoding"); },
                 [&](const B::InvalidTagEncoding& x) {
                   util::DebugTuple(o, "InvalidTagEncoding").field([&](util::DebugOut& w) { inner_number(w, x.tag); }).finish();
                 },
                 [&](const B::DeserializeAnyNotSupported&) { o.write("DeserializeAnyNotSupported"); },
                 [&](const B::SizeLimit&) { o.write("SizeLimit"); },
                 [&](const B::SequenceMustHaveLength&) { o.write("SequenceMustHaveLength"); },
                 [&](const B::Custom& x) { inner_text_tuple(o, "Custom", x.text); }},
      e.kind);
}

void inner_fst(util::DebugOut& o, const FstFailure& e) {
  std::visit(Overloaded{[&](const FstFailure::Fst& x) { inner_text_tuple(o, "Fst", x.text); },
                        [&](const IoError& io) { inner_io_tuple(o, io); }},
             e.kind);
}

void inner_from_utf8(util::DebugOut& o, const FromUtf8Error& e) {
  util::DebugRecord(o, "FromUtf8Error")
      .field("bytes",
             [&](util::DebugOut& w) {
               // The bytes failed the UTF-8 check, so they are listed as numbers instead of quoted
               // text: the bytes 0x61 0xFF give the entries 97 and 255.
               util::DebugList list(w);
               for (const auto b : e.bytes) list.entry([&](util::DebugOut& v) { inner_number(v, b); });
               list.finish();
             })
      .field("error", [&](util::DebugOut& w) { inner_utf8(w, e.error); })
      .finish();
}

void inner_access(util::DebugOut& o, const AccessError& e) {
  std::visit(Overloaded{[&](const AccessError::InvalidRole& x) { inner_text_tuple(o, "InvalidRole", x.role); },
                        [&](const AccessError::NotAllowed& x) {
                          // The actor, action and resource appear only in this form; to_string()
                          // answers with a fixed sentence that names none of them.
                          util::DebugRecord(o, "NotAllowed")
                              .field("actor", [&](util::DebugOut& w) { inner_text(w, x.actor); })
                              .field("action", [&](util::DebugOut& w) { inner_text(w, x.action); })
                              .field("resource", [&](util::DebugOut& w) { inner_text(w, x.resource); })
                              .finish();
                        }},
             e.kind);
}

}  // namespace

std::string_view name(IoErrorKind kind) {
  // Without a default label, compilers that check enum switches can point out an enumerator
  // missing here. The returned views refer to string literals, so they stay valid for the whole
  // run.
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
  // Reached only by a value that matches no case above, such as one cast from an integer.
  return "Other";
}

// The code is a parameter and errno is not read here, so a caller must save errno before another
// call can change it.
IoError IoError::from_errno(int code) {
  return IoError{kind_of_errno(code), std::generic_category().message(code), code};
}

// Leaving the code empty is what makes inner_io choose the Error record over the Os one.
IoError IoError::custom(IoErrorKind kind, std::string message) {
  return IoError{kind, std::move(message), std::nullopt};
}

IoError IoError::unexpected_eof() { return custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"); }

// Kind and code are left out; they show only in debug().
std::string IoError::to_string() const { return message; }

// An I/O error's text passes through without a prefix, so the result alone doesn't tell it from a
// Message.
std::string KeyEncodeError::to_string() const {
  return std::visit(Overloaded{[](const Message& m) { return m.text; },
                               [](const IoError& e) { return e.to_string(); }},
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

std::string RevisionError::to_string() const {
  return std::visit(
      Overloaded{[](const Io& e) { return fmt::format("An IO error occured: {}", e.code); },
                 [](const Serialize& e) { return "A serialization error occured: " + e.text; },
                 [](const Deserialize& e) { return "A deserialization error occured: " + e.text; },
                 [](const Conversion& e) { return "A user generated conversion error occured: " + e.text; }},
      kind);
}

// Unlike the key errors, a wrapped I/O error gets the prefix "io error: " here, while Custom text
// is returned as it is.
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

std::string FstFailure::to_string() const {
  return std::visit(Overloaded{[](const Fst& e) { return e.text; }, [](const IoError& e) { return e.to_string(); }},
                    kind);
}

// An empty result means the bytes are valid UTF-8. They are copied only on failure, so the error
// owns them and may outlive the view passed in.
std::optional<FromUtf8Error> FromUtf8Error::check(std::string_view bytes) {
  auto failure = util::utf8_check(bytes);
  if (!failure) return std::nullopt;
  return FromUtf8Error{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), *failure};
}

// Describes the failure alone; the offending bytes are shown only by debug().
std::string FromUtf8Error::to_string() const { return error.to_string(); }

std::string AccessError::to_string() const {
  return std::visit(Overloaded{[](const InvalidRole& e) { return "Invalid role '" + e.role + "'"; },
                               [](const NotAllowed&) { return std::string("Not enough permissions to perform this action"); }},
                    kind);
}

// Defines debug() for a type by pairing it with its writer. The type must declare debug() const,
// and the writer must accept the output and a const reference to the type, and be declared above
// this point.
#define TOLVANE_INNER_DEBUG(Type, writer) \
  std::string Type::debug() const {        \
    return inner_render([&](util::DebugOut& o) { writer(o, *this); }); \
  }
TOLVANE_INNER_DEBUG(IoError, inner_io)
TOLVANE_INNER_DEBUG(KeyEncodeError, inner_key_encode)
TOLVANE_INNER_DEBUG(KeyDecodeError, inner_key_decode)
TOLVANE_INNER_DEBUG(RevisionError, inner_revision)
TOLVANE_INNER_DEBUG(BinaryCodecError, inner_binary)
TOLVANE_INNER_DEBUG(FstFailure, inner_fst)
TOLVANE_INNER_DEBUG(FromUtf8Error, inner_from_utf8)
TOLVANE_INNER_DEBUG(AccessError, inner_access)
#undef TOLVANE_INNER_DEBUG

std::string ObjectStoreError::debug() const {
  // There is just one shape, a Generic tuple around the message, so no separate writer is needed.
  return inner_render([&](util::DebugOut& o) { inner_text_tuple(o, "Generic", message); });
}

// A free function, because the failure type belongs to util and gets no debug() member from this
// namespace.
std::string debug(const util::Utf8Failure& failure) {
  return inner_render([&](util::DebugOut& o) { inner_utf8(o, failure); });
}

}  // namespace tolvane::err
