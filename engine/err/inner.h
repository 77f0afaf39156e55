// The errors of other components that an EngineError holds whole (Io, Encode, Decode, Revision,
// BinaryCodec, FstError, Utf8Error, ObsError, CorruptedVersionstampInKey, IamError). Each keeps
// its own kind and texts; to_string() is the text shown after the engine error's prefix, debug()
// its diagnostic form inside the engine error's debug form. Plain values; thread-compatible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/util/encoding.h"

namespace tolvane::err {

enum class IoErrorKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  InvalidInput,
  InvalidData,
  UnexpectedEof,
  WriteZero,
  Interrupted,
  Unsupported,
  OutOfMemory,
  Other,
};

std::string_view name(IoErrorKind kind);

// An input/output failure, of the operating system (with its error number) or raised by our own
// readers and writers.
struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;
  std::optional<int> os_code;

  // The operating system's description of errno `code`.
  static IoError from_errno(int code);
  static IoError custom(IoErrorKind kind, std::string message);
  // What a reader reports when its input ends inside a fixed-width item.
  static IoError unexpected_eof();

  std::string to_string() const;  // the description
  // Os { code: 2, kind: NotFound, message: "..." } or Error { kind: UnexpectedEof, message: "..." }
  std::string debug() const;
  friend bool operator==(const IoError&, const IoError&) = default;
};

// The ordered key encoder's failure.
struct KeyEncodeError {
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  std::variant<Message, IoError> kind;

  static KeyEncodeError message(std::string text) { return {Message{std::move(text)}}; }
  static KeyEncodeError io(IoError error) { return {std::move(error)}; }
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const KeyEncodeError&, const KeyEncodeError&) = default;
};

// The ordered key decoder's failure.
struct KeyDecodeError {
  struct DeserializeAnyUnsupported {
    friend bool operator==(const DeserializeAnyUnsupported&, const DeserializeAnyUnsupported&) = default;
  };
  struct UnexpectedEof {
    friend bool operator==(const UnexpectedEof&, const UnexpectedEof&) = default;
  };
  struct InvalidUtf8 {
    friend bool operator==(const InvalidUtf8&, const InvalidUtf8&) = default;
  };
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  std::variant<DeserializeAnyUnsupported, UnexpectedEof, InvalidUtf8, Message, IoError> kind;

  static KeyDecodeError message(std::string text) { return {Message{std::move(text)}}; }
  static KeyDecodeError io(IoError error) { return {std::move(error)}; }
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const KeyDecodeError&, const KeyDecodeError&) = default;
};

// The revisioned record codec's failure.
struct RevisionError {
  struct Io {
    std::int32_t code;
    friend bool operator==(const Io&, const Io&) = default;
  };
  struct Serialize {
    std::string text;
    friend bool operator==(const Serialize&, const Serialize&) = default;
  };
  struct Deserialize {
    std::string text;
    friend bool operator==(const Deserialize&, const Deserialize&) = default;
  };
  struct Conversion {
    std::string text;
    friend bool operator==(const Conversion&, const Conversion&) = default;
  };
  std::variant<Io, Serialize, Deserialize, Conversion> kind;

  static RevisionError deserialize(std::string text) { return {Deserialize{std::move(text)}}; }
  static RevisionError serialize(std::string text) { return {Serialize{std::move(text)}}; }
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const RevisionError&, const RevisionError&) = default;
};

// The fixed-width binary codec's failure.
struct BinaryCodecError {
  struct InvalidUtf8Encoding {
    util::Utf8Failure failure;
    friend bool operator==(const InvalidUtf8Encoding& a, const InvalidUtf8Encoding& b) {
      return a.failure.valid_up_to == b.failure.valid_up_to && a.failure.error_len == b.failure.error_len;
    }
  };
  struct InvalidBoolEncoding {
    std::uint8_t value;
    friend bool operator==(const InvalidBoolEncoding&, const InvalidBoolEncoding&) = default;
  };
  struct InvalidCharEncoding {
    friend bool operator==(const InvalidCharEncoding&, const InvalidCharEncoding&) = default;
  };
  struct InvalidTagEncoding {
    std::uint64_t tag;
    friend bool operator==(const InvalidTagEncoding&, const InvalidTagEncoding&) = default;
  };
  struct DeserializeAnyNotSupported {
    friend bool operator==(const DeserializeAnyNotSupported&, const DeserializeAnyNotSupported&) = default;
  };
  struct SizeLimit {
    friend bool operator==(const SizeLimit&, const SizeLimit&) = default;
  };
  struct SequenceMustHaveLength {
    friend bool operator==(const SequenceMustHaveLength&, const SequenceMustHaveLength&) = default;
  };
  struct Custom {
    std::string text;
    friend bool operator==(const Custom&, const Custom&) = default;
  };
  std::variant<IoError, InvalidUtf8Encoding, InvalidBoolEncoding, InvalidCharEncoding, InvalidTagEncoding,
               DeserializeAnyNotSupported, SizeLimit, SequenceMustHaveLength, Custom>
      kind;

  static BinaryCodecError io(IoError error) { return {std::move(error)}; }
  static BinaryCodecError custom(std::string text) { return {Custom{std::move(text)}}; }
  std::string to_string() const;  // "io error: failed to fill whole buffer", the custom text, ...
  std::string debug() const;      // Io(Error { ... }), InvalidBoolEncoding(2), Custom("...")
  friend bool operator==(const BinaryCodecError&, const BinaryCodecError&) = default;
};

// The failure of the finite-state-transducer key sets: their own message, or an I/O error they met.
struct FstFailure {
  struct Fst {
    std::string text;
    friend bool operator==(const Fst&, const Fst&) = default;
  };
  std::variant<Fst, IoError> kind;

  static FstFailure fst(std::string text) { return {Fst{std::move(text)}}; }
  static FstFailure io(IoError error) { return {std::move(error)}; }
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const FstFailure&, const FstFailure&) = default;
};

// Bytes that were to become text but are not UTF-8, with where they fail.
struct FromUtf8Error {
  std::vector<std::uint8_t> bytes;
  util::Utf8Failure error{};

  // From the bytes; none when they are valid UTF-8.
  static std::optional<FromUtf8Error> check(std::string_view bytes);
  std::string to_string() const;  // "invalid utf-8 sequence of 1 bytes from index 3"
  std::string debug() const;      // FromUtf8Error { bytes: [...], error: Utf8Error { ... } }
  friend bool operator==(const FromUtf8Error& a, const FromUtf8Error& b) {
    return a.bytes == b.bytes && a.error.valid_up_to == b.error.valid_up_to && a.error.error_len == b.error.error_len;
  }
};

// Debug form of a UTF-8 fault: Utf8Error { valid_up_to: 3, error_len: Some(1) }.
std::string debug(const util::Utf8Failure& failure);

// The object-store client's failure.
struct ObjectStoreError {
  std::string message;
  std::string to_string() const { return message; }
  std::string debug() const;
  friend bool operator==(const ObjectStoreError&, const ObjectStoreError&) = default;
};

// A versionstamp in a key that is not 10 bytes; one kind only.
struct VersionstampError {
  std::string to_string() const { return "invalid versionstamp"; }
  std::string debug() const { return "invalid versionstamp"; }
  friend bool operator==(const VersionstampError&, const VersionstampError&) = default;
};

// Identity and access management's failure.
struct AccessError {
  struct InvalidRole {
    std::string role;
    friend bool operator==(const InvalidRole&, const InvalidRole&) = default;
  };
  struct NotAllowed {
    std::string actor;
    std::string action;
    std::string resource;
    friend bool operator==(const NotAllowed&, const NotAllowed&) = default;
  };
  std::variant<InvalidRole, NotAllowed> kind;

  static AccessError invalid_role(std::string role) { return {InvalidRole{std::move(role)}}; }
  static AccessError not_allowed(std::string actor, std::string action, std::string resource) {
    return {NotAllowed{std::move(actor), std::move(action), std::move(resource)}};
  }
  // "Invalid role 'x'" or "Not enough permissions to perform this action"
  std::string to_string() const;
  std::string debug() const;
  friend bool operator==(const AccessError&, const AccessError&) = default;
};

}  // namespace tolvane::err
