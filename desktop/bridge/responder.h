// The one answer of a call the page makes, and the promise that it comes exactly once.
//
// An `Answer` is a reply (JSON text) or an error (a JSON value). A `Responder` carries the
// promise: copies share one answer slot, the first answer wins and later ones are dropped, and
// when the last copy is released unanswered the call is rejected with the responder's unanswered
// text (so a command that ends without answering never leaves the page waiting). The window, the
// commands' dispatcher and the headless driver all answer through it. A responder may be answered
// from any thread; the sink it was made with decides where the answer is delivered.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tolvane::desktop::bridge {

struct Answer {
  bool ok = false;
  std::string json;
  bool operator==(const Answer&) const = default;
  friend void PrintTo(const Answer& a, std::ostream* out) { *out << (a.ok ? "ok " : "rejected ") << a.json; }
};

class Responder {
 public:
  using Sink = std::move_only_function<void(Answer)>;
  // Unanswered, the call is rejected with "Command <command> ended without an answer".
  Responder(std::string command, Sink sink);

  // The reply, as JSON text ("true", "null", an object ...).
  void reply(std::string json_text) const;
  // An error; `json_value` is already JSON (for instance a quoted string).
  void reject_json(std::string json_value) const;
  // An error message, sent as one JSON string.
  void reject(std::string_view message) const;
  // An answer passed on as it is.
  void answer(Answer a) const;
  bool answered() const;
  const std::string& command() const;

  // The message the call is rejected with if no copy answers it: the code that takes the call
  // on words its own (before it hands the responder to another thread).
  void set_unanswered_text(std::string message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// `text` as one JSON string: only the quote, the backslash and the controls below U+0020 escaped;
// every other byte as it is (so no message can make the answer fail).
std::string json_string(std::string_view text);

}  // namespace tolvane::desktop::bridge
