// crash_saver <store-directory> <first-generation>: opens the store through the app's commands,
// lists the rooms and devices it holds, then saves generation after generation of rooms and of
// devices (save_rooms, save_devices), numbered from <first-generation>, until it is killed.
//
// stdout: one line "= <table> <record id>" per stored record, then "ready", then per answered
// save one line "<table> <generation>", each written with a single write(2) after the answer.
// Errors go to stderr with a non-zero exit status.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <string_view>
#include <system_error>

#include "desktop/commands/invoke.h"
#include "testing/crash_child_output.h"
#include "testing/crash_save_set.h"

namespace {

// Binds the program name, so every failure in this program ends in the same one-line report and
// status 1.
int child_fail(std::string_view what, const std::string& text) {
  return tolvane::test::crash::fail("crash_saver", what, text);
}

namespace commands = tolvane::desktop::commands;
namespace crash = tolvane::test::crash;

constexpr std::int64_t kMaxGenerations = 100'000;  // a saver nobody kills still ends

// Turns the callback-style dispatch into a blocking call: the callback fulfils a promise on this
// stack frame and get() waits for it. Capturing the promise by reference relies on the function
// not returning before the answer arrives; returning early, say on a timeout, would leave the
// callback with a dangling reference.
commands::InvokeAnswer saver_call(commands::Dispatcher& app, std::string name, commands::Json args) {
  std::promise<commands::InvokeAnswer> p;
  auto f = p.get_future();
  app.dispatch_or_reject({std::move(name), std::move(args), [&p](commands::InvokeAnswer a) { p.set_value(std::move(a)); }});
  return f.get();
}

// The camera id extends its room's id, which keeps it unique within a set: camera 1 of room g5_3
// is g5_3_c1. url_length counts only the padding, so 2048 gives an address of 2055 characters and
// 0 gives plain "/stream".
commands::Json saver_camera(const std::string& room_id, std::size_t i, std::size_t url_length) {
  return {{"id", room_id + "_c" + std::to_string(i)},
          {"name", "cam_a"},
          {"protocol", "rtsp"},
          {"login_password", nullptr},
          {"ip_address", "10.0.0.2"},
          {"port", 554},
          {"url", "/stream" + std::string(url_length, 'x')},
          {"is_ptz", false},
          {"channel", 1},
          {"organization_id", "org_one"},
          {"branch_id", "branch_one"},
          {"room_id", room_id},
          {"device_id", "dev_one"},
          {"created_at", "2024-01-01"},
          {"updated_at", nullptr},
          {"rec_settings",
           {{"input_width", 640},
            {"input_height", 480},
            {"nms_threshold", 0.5},
            {"score_threshold", 0.25},
            {"confidence_threshold", 0.75},
            {"classes", commands::Json::array({{{"class_type", "fire"}, {"threshold", 0.5}}})}}}};
}

// Builds the whole argument of one save. Generation 40, for example, has 20 + 40 % 37 = 23
// records, g40_0 to g40_22, with two cameras in each room. Rooms and devices of one generation
// share the same ids. Any table other than "room" gets the device shape, so a third saved table
// would need its own branch.
commands::Json saver_set(std::string_view table, std::int64_t generation) {
  commands::Json list = commands::Json::array();
  for (std::size_t i = 0; i < crash::save_set_size(generation); ++i) {
    const std::string id = crash::save_record_id(generation, i);
    if (table == "room") {
      commands::Json cameras = commands::Json::array();
      for (std::size_t c = 0; c < crash::save_cameras_per_room(generation); ++c) cameras.push_back(saver_camera(id, c, crash::save_camera_url_length(generation)));
      list.push_back({{"id", id},
                      {"name", "room_north"},
                      {"room_type", "hall"},
                      {"organization_id", "org_one"},
                      {"branch_id", "branch_one"},
                      {"cameras", std::move(cameras)},
                      {"created_at", "2024-01-01"},
                      {"updated_at", nullptr}});
    } else {
      list.push_back({{"id", id},
                      {"token", "token_one"},
                      {"ip", "10.0.0.9"},
                      {"port", 80},
                      {"streaming_port", 8554},
                      {"device_type", "edge"},
                      {"device_target", "cam_a"},
                      {"organization_id", "org_one"},
                      {"branch_id", "branch_one"},
                      {"created_at", "2024-01-01"},
                      {"updated_at", nullptr}});
    }
  }
  return {{"data", std::move(list)}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return child_fail("usage", "crash_saver <store-directory> <first-generation>");
  const std::string_view first_text = argv[2];
  std::int64_t first = 0;
  const auto parsed = std::from_chars(first_text.data(), first_text.data() + first_text.size(), first);
  // from_chars stops at the first character it cannot use, so a clean error code is not enough:
  // "12x" yields 12 with ptr left on the x and is refused. Empty text, a leading plus and a number
  // beyond 64 bits fail through ec.
  if (parsed.ec != std::errc{} || parsed.ptr != first_text.data() + first_text.size())
    return child_fail("first generation", std::string(first_text));

  commands::Dispatcher app(tolvane::desktop::datasource::DatasourceConfig{argv[1]});
  std::string listing;
  for (const std::string_view table : crash::kSavedTables) {
    const std::string get = table == "room" ? "get_rooms" : "get_devices";
    const commands::InvokeAnswer stored = saver_call(app, get, commands::Json::object());
    if (!stored.ok) return child_fail(get, stored.json);
    for (const auto& record : commands::Json::parse(stored.json)) {
      listing += "= " + std::string(table) + " " + record.at("id").get<std::string>() + "\n";
    }
  }
  listing += "ready\n";
  // Goes out before the first save, so the listing shows only what the store held when it was
  // opened.
  if (!tolvane::test::crash::write_all(listing)) return child_fail("stdout", "the reader has gone");

  for (std::int64_t g = first; g < first + kMaxGenerations; ++g) {
    // Each save is answered and reported before the next starts, so the reported room generation
    // is equal to the device one or one ahead.
    for (const std::string_view table : crash::kSavedTables) {
      const std::string save = table == "room" ? "save_rooms" : "save_devices";
      const commands::InvokeAnswer saved = saver_call(app, save, saver_set(table, g));
      if (!saved.ok || saved.json != "null") return child_fail(save, saved.json);
      // A kill between the answer and this write leaves a stored set that was never reported, so
      // the reader has to allow for one save beyond the last line.
      if (!tolvane::test::crash::write_all(std::string(table) + " " + std::to_string(g) + "\n"))
        return child_fail("stdout", "the reader has gone");
    }
  }
  // Reached only when the generation limit runs out; a killed saver never gets here.
  app.wait_idle();
  return 0;
}
