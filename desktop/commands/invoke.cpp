#include "desktop/commands/invoke.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "client/router_closing.h"
#include "desktop/commands/auth_commands.h"
#include "desktop/commands/camera_commands.h"
#include "desktop/commands/counts_commands.h"
#include "desktop/commands/device_commands.h"
#include "desktop/commands/room_commands.h"
#include "desktop/commands/user_commands.h"
#include "engine/rt/heap_policy.h"

namespace tolvane::desktop::commands {

// The count of running tasks lives apart from the shared state, so that a task gives up its
// share of the datasource before it counts itself out.
struct Dispatcher::Running {
  mutable std::mutex mu;
  mutable std::condition_variable idle;
  std::size_t count = 0;
};

struct Dispatcher::Shared {
  explicit Shared(datasource::DatasourceConfig config) : cell(std::move(config)) {}

  SidebarsStates sidebars;
  datasource::DatasourceCell cell;
};

namespace {

using datasource::DatasourceCell;

// Sends a command body's outcome: the reply, or the rejection as one JSON string; a body that
// ended without a reply answers nothing, and the call is rejected as unanswered when the task's
// responder goes.
void answer_command_result(const bridge::Responder& responder, CommandResult r) {
  if (r) {
    responder.reply(std::move(*r));
  } else if (!is_ended_without_reply(r)) {
    responder.reject(r.error());
  }
}

// A data command: decodes its argument (if any) and runs its body, on the task's thread.
using Body = CommandResult (*)(DatasourceCell&, std::string_view name, InvokePayload& payload);

// The argument is read straight from a text payload when that gives the decoder's own record;
// anything else parses the text and takes the decoder, which words every failure.
template <class T, class Decode, class Run>
CommandResult with_data(std::string_view name, InvokePayload& payload, DatasourceCell& cell, Decode decode, Run run) {
  if (const auto* text = std::get_if<InvokeText>(&payload)) {
    if (auto quick = models::from_json_text_key<T>(text->text, "data")) {
      payload = InvokeBytes{};
      return run(cell, std::move(*quick));
    }
  }
  auto arg = data_arg<T>(name, payload, decode);
  if (!arg) return std::unexpected(std::move(arg).error());
  payload = InvokeBytes{};  // the payload goes once the argument is out of it
  return run(cell, std::move(*arg));
}

// A command that reads no argument still refuses text that is not JSON, as the bridge would.
template <CommandResult (*Run)(DatasourceCell&)>
CommandResult without_arg(DatasourceCell& c, std::string_view name, InvokePayload& payload) {
  if (auto checked = check_text_payload(name, payload); !checked) return std::unexpected(std::move(checked).error());
  return Run(c);
}

struct TaskCommand {
  std::string_view name;
  Body body;
};

// Commands without an argument read nothing of the payload.
const std::array<TaskCommand, 12> kTaskCommands{{
    {"get_user", without_arg<get_user>},
    {"save_user",
     [](DatasourceCell& c, std::string_view n, InvokePayload& p) {
       return with_data<models::UserEntity>(n, p, c, models::from_json<models::UserEntity>, save_user);
     }},
    {"get_rooms", without_arg<get_rooms>},
    {"save_rooms",
     [](DatasourceCell& c, std::string_view n, InvokePayload& p) {
       return with_data<std::vector<models::RoomEntity>>(n, p, c, models::from_json<std::vector<models::RoomEntity>>, save_rooms);
     }},
    {"get_camera_by_id",
     [](DatasourceCell& c, std::string_view n, InvokePayload& p) -> CommandResult {
       auto id = id_arg(n, p);
       if (!id) return std::unexpected(std::move(id).error());
       return get_camera_by_id(c, std::move(*id));
     }},
    {"get_cameras", without_arg<get_cameras>},
    {"check_auth",
     [](DatasourceCell& c, std::string_view n, InvokePayload& p) {
       return with_data<models::AuthEntity>(n, p, c, models::from_json<models::AuthEntity>, check_auth);
     }},
    {"get_counts", without_arg<get_counts>},
    {"save_counts",
     [](DatasourceCell& c, std::string_view n, InvokePayload& p) {
       return with_data<models::CountsEntity>(n, p, c, models::from_json<models::CountsEntity>, save_counts);
     }},
    {"get_devices", without_arg<get_devices>},
    {"save_devices",
     [](DatasourceCell& c, std::string_view n, InvokePayload& p) {
       return with_data<std::vector<models::DeviceEntity>>(n, p, c, models::from_json<std::vector<models::DeviceEntity>>,
                                                           save_devices);
     }},
    {"save_auth_data",
     [](DatasourceCell& c, std::string_view n, InvokePayload& p) {
       return with_data<models::AuthEntity>(n, p, c, models::from_json<models::AuthEntity>, save_auth_data);
     }},
}};

using SidebarBody = bool (*)(std::optional<bool>, SidebarsStates&);

struct InlineCommand {
  std::string_view name;
  SidebarBody body;
};

const std::array<InlineCommand, 2> kInlineCommands{{
    {"open_hide_left_sidebar", open_hide_left_sidebar},
    {"open_hide_right_sidebar", open_hide_right_sidebar},
}};

bool dispatcher_takes(std::string_view command) {
  for (const auto& c : kInlineCommands) {
    if (c.name == command) return true;
  }
  for (const auto& c : kTaskCommands) {
    if (c.name == command) return true;
  }
  return false;
}

// Counts a running task for wait_idle; the count drops when the task's captures go, after the
// task's share of the datasource has gone.
class RunningMark {
 public:
  RunningMark(std::shared_ptr<Dispatcher::Shared> s, std::shared_ptr<Dispatcher::Running> r)
      : s_(std::move(s)), r_(std::move(r)) {
    std::lock_guard g(r_->mu);
    ++r_->count;
  }
  RunningMark(RunningMark&& o) noexcept = default;
  RunningMark(const RunningMark&) = delete;
  ~RunningMark() {
    if (!r_) return;
    s_.reset();
    std::lock_guard g(r_->mu);
    if (--r_->count == 0) r_->idle.notify_all();
  }
  Dispatcher::Shared& shared() const { return *s_; }

 private:
  std::shared_ptr<Dispatcher::Shared> s_;
  std::shared_ptr<Dispatcher::Running> r_;
};

}  // namespace

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

Dispatcher::Dispatcher(datasource::DatasourceConfig config)
    : shared_(std::make_shared<Shared>(std::move(config))),
      running_(std::make_shared<Running>()),
      threads_(std::make_unique<CommandThreads>()) {
  // The store's own request for this policy comes when the first command opens it, after that
  // command's thread has taken a heap of its own; asked here, every command thread and the router
  // share one heap from the first command on, where no other threads took heaps before (the
  // driver, the benchmarks). In the window the web engine's threads have taken theirs already and
  // later threads are not given the main one: the commands' heaps stay apart from the web engine's
  // large transient texts. Choosing the policy before the web engine starts was measured: the
  // first save after start got faster, every later save slower (bench/README.md).
  rt::retain_freed_memory();
}

Dispatcher::~Dispatcher() {
  // The store is closed before the dispatcher is gone: every task has let go of the datasource,
  // the last client handle goes here, and its router has released the store when this returns.
  // A command in a long statement (a SLEEP, a lock wait) would hold the app open for ever.
  bool idle = false;
  {
    std::unique_lock lk(running_->mu);
    idle = running_->idle.wait_for(lk, kCloseGrace, [&] { return running_->count == 0; });
  }
  if (!idle) shared_->cell.cancel_running();
  wait_idle();
  shared_.reset();
  client::wait_routers_closed();
}

bool Dispatcher::takes(std::string_view command) { return dispatcher_takes(command); }

SidebarsStates& Dispatcher::sidebars() { return shared_->sidebars; }
datasource::DatasourceCell& Dispatcher::datasource() { return shared_->cell; }

bool Dispatcher::invoke_dispatch(std::string_view command, InvokePayload payload, bridge::Responder responder) {
  if (!dispatcher_takes(command)) return false;
  responder.set_unanswered_text("command " + std::string(command) + " ended without a reply");
  for (const auto& c : kInlineCommands) {
    if (c.name != command) continue;
    auto state = current_state_arg(c.name, payload);
    if (!state) {
      responder.reject(state.error());
    } else {
      responder.reply(c.body(*state, shared_->sidebars) ? "true" : "false");
    }
    return true;
  }
  for (const auto& c : kTaskCommands) {
    if (c.name != command) continue;
    RunningMark mark(shared_, running_);
    threads_->run([mark = std::move(mark), body = c.body, name = c.name, responder = std::move(responder),
                   payload = std::move(payload)]() mutable {
      answer_command_result(responder, body(mark.shared().cell, name, payload));
    });
    return true;
  }
  return false;
}

bool Dispatcher::invoke_dispatch(InvokeCall call) {
  if (!dispatcher_takes(call.command)) return false;
  bridge::Responder responder(call.command, std::move(call.answer));
  return invoke_dispatch(call.command, std::move(call.payload), std::move(responder));
}

void Dispatcher::dispatch_or_reject(InvokeCall call) {
  bridge::Responder responder(call.command, std::move(call.answer));
  if (invoke_dispatch(call.command, std::move(call.payload), responder)) return;
  responder.reject(command_not_found_text(call.command));
}

void Dispatcher::wait_idle() const {
  std::unique_lock lk(running_->mu);
  running_->idle.wait(lk, [&] { return running_->count == 0; });
}

}  // namespace tolvane::desktop::commands
