#include "desktop/shell/app_command_handler.h"

#include <nlohmann/json.hpp>

#include "desktop/commands/invoke.h"

namespace tolvane::desktop::shell {
namespace {

class AppCommandHandler final : public bridge::CommandHandler {
 public:
  bool handle(std::string_view name, const nlohmann::json& args, bridge::Responder responder) override {
    commands::InvokeCall call{std::string(name), commands::Json::parse(args.dump()),
                              [responder](commands::InvokeAnswer answer) {
                                if (answer.ok) {
                                  responder.reply(std::move(answer.json));
                                } else {
                                  responder.reject_json(std::move(answer.json));
                                }
                              }};
    return dispatcher_.invoke_dispatch(std::move(call));
  }

 private:
  commands::Dispatcher dispatcher_;
};

}  // namespace

std::unique_ptr<bridge::CommandHandler> make_app_command_handler() { return std::make_unique<AppCommandHandler>(); }

}  // namespace tolvane::desktop::shell
