// The app's data error: what a datasource operation answers when it cannot give its records.
//
// Nimbra carries the database client's error unchanged; IO and JsonCodec belong to the type but no
// datasource operation makes them; DBOperationError means a single-record operation found nothing.
// debug() is the variant name with the payload's debug text in parentheses; summary() leaves
// out everything a record's fields could have put there.
// Plain value; thread-compatible.
#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <variant>

#include "client/error.h"

namespace tolvane::desktop::datasource {

struct DataError {
  struct Nimbra {
    client::DbClientError error;
  };
  struct IO {
    std::error_code error;
  };
  struct JsonCodec {
    std::string message;
  };
  struct DBOperationError {};

  std::variant<Nimbra, IO, JsonCodec, DBOperationError> variant;

  static DataError nimbra(client::DbClientError e) { return {Nimbra{std::move(e)}}; }
  static DataError not_found() { return {DBOperationError{}}; }

  bool is_not_found() const { return std::holds_alternative<DBOperationError>(variant); }
  std::string debug() const;
  // The form shown outside the app: the failure's name and the record id it names, never a
  // field value (a record may hold a camera's password). Client failures that carry only a
  // path or a message of their own keep their debug text.
  std::string summary() const;
};

template <class T>
using DataResult = std::expected<T, DataError>;

inline std::unexpected<DataError> data_fail(DataError e) { return std::unexpected<DataError>(std::move(e)); }

}  // namespace tolvane::desktop::datasource
