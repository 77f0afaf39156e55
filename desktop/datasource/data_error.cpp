#include "desktop/datasource/data_error.h"

#include <string_view>

#include "engine/err/conversions.h"
#include "engine/util/debug_text.h"

namespace tolvane::desktop::datasource {
namespace {

// The record id an engine failure names, when it names one as text.
std::string_view data_error_thing(const EngineError& e) {
  if (const auto* p = e.get_if<err::RecordExists>()) return p->thing;
  if (const auto* p = e.get_if<err::FieldCheck>()) return p->thing;
  if (const auto* p = e.get_if<err::FieldValue>()) return p->thing;
  if (const auto* p = e.get_if<err::FieldReadonly>()) return p->thing;
  return {};
}

// Client failures whose payload is a path, a name or the client's own message, never a record.
bool data_error_api_is_plain(const client::ClientError& e) {
  using namespace client::cerr;  // NOLINT: the payload names only
  return e.get_if<InternalError>() || e.get_if<ConnectionUninitialised>() || e.get_if<AlreadyConnected>() ||
         e.get_if<InvalidNsName>() || e.get_if<InvalidDbName>() || e.get_if<FileOpen>() || e.get_if<FileRead>() ||
         e.get_if<Scheme>() || e.get_if<InvalidUrl>() || e.get_if<BackupsNotSupported>() ||
         e.get_if<LiveQueriesNotSupported>();
}

std::string data_error_client_summary(const client::DbClientError& e) {
  if (const EngineError* db = e.db()) {
    std::string out = "Db(" + std::string(db->name());
    if (const std::string_view thing = data_error_thing(*db); !thing.empty()) out += " { thing: " + util::quoted(thing) + " }";
    // A key that cannot be written (an id with a NUL in it) is told by the fixed reason, which
    // carries no part of the record.
    if (const auto* encode = db->get_if<err::Encode>()) out += " { reason: " + util::quoted(encode->error.to_string()) + " }";
    // A record or its diff past its bound is told whole: its text names the record, the bound and
    // the budget's setting, never a field.
    if (db->is<err::RecordTooLarge>() || db->is<err::DiffTooLarge>()) out += " { reason: " + util::quoted(db->to_string()) + " }";
    // A store held by another copy of the app is told in words: what the operator must do.
    if (err::is_store_held(*db)) out += " { reason: " + util::quoted(db->get_if<err::Tx>()->text) + " }";
    return out + ")";
  }
  const client::ClientError& api = *e.api();
  if (data_error_api_is_plain(api)) return "Api(" + api.debug() + ")";
  return "Api(" + std::string(api.name()) + ")";
}

}  // namespace

std::string DataError::summary() const {
  if (const auto* n = std::get_if<Nimbra>(&variant)) return "Nimbra(" + data_error_client_summary(n->error) + ")";
  if (std::holds_alternative<JsonCodec>(variant)) return "JsonCodec";
  return debug();
}

std::string DataError::debug() const {
  struct Visit {
    std::string operator()(const Nimbra& n) const { return "Nimbra(" + n.error.debug() + ")"; }
    std::string operator()(const IO& e) const {
      return "IO(Os { code: " + std::to_string(e.error.value()) + ", message: " + util::quoted(e.error.message()) +
             " })";
    }
    std::string operator()(const JsonCodec& j) const { return "JsonCodec(" + util::quoted(j.message) + ")"; }
    std::string operator()(const DBOperationError&) const { return "DBOperationError"; }
  };
  return std::visit(Visit{}, variant);
}

}  // namespace tolvane::desktop::datasource
