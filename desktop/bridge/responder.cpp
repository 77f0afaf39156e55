/*
 * Copies of a Responder share one State, and every reply or rejection goes through State::answer,
 * which lets one through to the sink. When the last copy goes, the State's destructor sends the
 * unanswered text if nothing was sent before.
 */
#include "desktop/bridge/responder.h"

#include <atomic>
#include <utility>

#include "desktop/models/codec.h"

namespace tolvane::desktop::bridge {

struct Responder::State {
  std::string command;
  Sink sink;
  std::string unanswered;
  std::atomic<bool> answered{false};

  // The first answer wins; the sink runs outside any lock of ours.
  void answer(Answer a) {
    // Testing and claiming the slot is one atomic step, so of two threads answering together just
    // one reaches the sink.
    if (answered.exchange(true)) return;
    if (sink) sink(std::move(a));
  }
  // The members outlive this body, so the sink and the text are still usable here.
  ~State() {
    if (!answered.load()) answer({false, json_string(unanswered)});
  }
};

Responder::Responder(std::string command, Sink sink) : state_(std::make_shared<State>()) {
  // Built first, because the next line moves the command away.
  state_->unanswered = "Command " + command + " ended without an answer";
  state_->command = std::move(command);
  state_->sink = std::move(sink);
}

void Responder::reply(std::string json_text) const { state_->answer({true, std::move(json_text)}); }
void Responder::reject_json(std::string json_value) const { state_->answer({false, std::move(json_value)}); }
void Responder::reject(std::string_view message) const { reject_json(json_string(message)); }
void Responder::answer(Answer a) const { state_->answer(std::move(a)); }
bool Responder::answered() const { return state_->answered.load(); }
const std::string& Responder::command() const { return state_->command; }
void Responder::set_unanswered_text(std::string message) const { state_->unanswered = std::move(message); }

std::string json_string(std::string_view text) {
  std::string out;
  models::codec::write_json_string(text, out);
  return out;
}

}  // namespace tolvane::desktop::bridge
