// The command bridge: the fourteen named commands that the web UI calls, with no shell type in
// sight. The shell (or a headless driver) hands each call to Dispatcher::invoke_dispatch.
//
//   Dispatcher app;                                        // opens "./tolvanedb.db" when first needed
//   app.dispatch_or_reject({"get_rooms", Json::object(), [](InvokeAnswer a) { ... }});
//
// Names match byte for byte, case-sensitively. The two sidebar commands run at once on the
// calling thread; the twelve data commands each run as a task of their own on the dispatcher's
// command threads (CommandThreads: a waiting thread, else a new one, so no command waits for
// another), decode their argument there, run their body and answer, so the caller never waits
// for the database.
// Every accepted call is answered exactly once: with its reply, or rejected with one JSON string
// (an argument that does not decode, or a read or save that failed). A call taken and released
// unanswered is rejected with "command <name> ended without a reply".
//
// Ownership: a task owns its call; the sidebar flags and the shared datasource belong to the
// dispatcher's state, which the tasks share while they run; the dispatcher's end waits for them.
// Threads: invoke_dispatch from any thread; answers come on the calling thread (sidebar commands
// and rejections of unknown names) or on the command's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/bridge/command_bridge.h"
#include "desktop/commands/command_args.h"
#include "desktop/commands/command_threads.h"
#include "desktop/commands/sidebars_states.h"
#include "desktop/datasource/datasource_cell.h"

namespace tolvane::desktop::commands {

// One answer of a call: the reply (JSON text) when ok, else the rejection (a JSON value's text).
// Answer and responder are the bridge's, so the window hands its responder on unchanged.
using InvokeAnswer = bridge::Answer;

using AnswerSink = bridge::Responder::Sink;

struct InvokeCall {
  std::string command;
  InvokePayload payload = Json::object();
  AnswerSink answer;
};

// The rejection the shell gives a name that no handler takes.
std::string command_not_found_text(std::string_view command);

class Dispatcher {
 public:
  // How long a closing app lets its running commands finish before it cancels them.
  static constexpr std::chrono::milliseconds kCloseGrace{2000};

  explicit Dispatcher(datasource::DatasourceConfig config = {});
  // Waits for the running data commands (one still running after kCloseGrace has its engine
  // request cancelled), releases the datasource and waits until its store is closed, so that
  // nothing touches the store once the dispatcher is gone.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Whether the name is one of the fourteen.
  static bool takes(std::string_view command);
  // True when the name is one of the fourteen (the call is then answered, at once or later);
  // false otherwise, with the responder left unused for the shell to reject.
  bool invoke_dispatch(std::string_view command, InvokePayload payload, bridge::Responder responder);
  // The same with a sink; a name it does not take leaves the sink uncalled.
  bool invoke_dispatch(InvokeCall call);
  // invoke_dispatch, rejecting a name it does not take with command_not_found_text.
  void dispatch_or_reject(InvokeCall call);

  // Blocks until no data command is running.
  void wait_idle() const;

  SidebarsStates& sidebars();
  datasource::DatasourceCell& datasource();

  struct Shared;
  struct Running;

 private:
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<Running> running_;
  std::unique_ptr<CommandThreads> threads_;
};

}  // namespace tolvane::desktop::commands
