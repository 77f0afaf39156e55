#include "desktop/shell/app_command_handler.h"

#include <nlohmann/json.hpp>

#include "desktop/commands/invoke.h"

namespace tolvane::desktop::shell {
namespace {

class AppCommandHandler final : public bridge::CommandHandler {
 public:
  explicit AppCommandHandler(std::string database_path) : dispatcher_(datasource::DatasourceConfig{std::move(database_path)}) {}

  bool handle(std::string_view name, nlohmann::ordered_json args, bridge::Responder responder) override {
    // The parsed arguments and the page's responder move on as they are: no second text form, no
    // second parse, no second responder.
    return dispatcher_.invoke_dispatch(name, std::move(args), std::move(responder));
  }

  // A data command reads its argument straight from the text, on its own thread.
  bool handle_text(std::string_view name, std::string_view args_json, const bridge::Responder& responder) override {
    if (!dispatcher_.takes(name)) return false;
    return dispatcher_.invoke_dispatch(name, commands::InvokeText{std::string(args_json)}, responder);
  }

 private:
  commands::Dispatcher dispatcher_;
};

}  // namespace

std::unique_ptr<bridge::CommandHandler> make_app_command_handler(std::string database_path) {
  return std::make_unique<AppCommandHandler>(std::move(database_path));
}

}  // namespace tolvane::desktop::shell
