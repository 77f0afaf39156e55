/*
 * Turns failures of storage, tokens, regular expressions and channels into EngineError values,
 * each function building one payload that converts on return. Of the texts made here only the held
 * store's is read back, by is_store_held, which knows it by its first words.
 */
#include "engine/err/conversions.h"

#include <string>

namespace tolvane::err {

namespace {
constexpr std::string_view kWriteConflict =
    "Resource busy: another transaction changed the same data and committed first; the transaction may be run again";
}  // namespace

EngineError storage_failure(std::string_view message) { return Tx{std::string(message)}; }

EngineError write_conflict() { return Tx{std::string(kWriteConflict)}; }

EngineError store_held_failure(std::string_view directory, std::string_view library_text) {
  // The text has to begin with kStoreHeld, since is_store_held tests that prefix; the words after
  // it may change freely.
  std::string text(kStoreHeld);
  text += "only one copy of the app may open `";
  text += directory;
  text += "` at a time; close the other one and try again (";
  text += library_text;
  text += ")";
  return Tx{std::move(text)};
}

bool is_store_held(const EngineError& e) {
  const auto* tx = e.get_if<Tx>();
  return tx != nullptr && tx->text.starts_with(kStoreHeld);
}

EngineError token_failure() { return InvalidAuth{}; }

EngineError regex_failure(std::string_view description) { return InvalidRegex{std::string(description)}; }

EngineError channel_send_failure() { return Channel{"sending into a closed channel"}; }

}  // namespace tolvane::err
