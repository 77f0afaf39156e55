// Start-up of the desktop app. `run` builds the application context on a thread of its own
// (8 MiB stack), opens the window "main" and runs the window loop on the calling thread until the
// app exits. A start-up failure writes one line to standard error and ends the process with exit
// code 101.
#pragma once

#include <expected>
#include <string>

#include "desktop/config/app_context.h"

namespace tolvane::desktop::shell {

// The context with the embedded web files of this build.
std::expected<config::AppContext, std::string> generated_context();

int run();

}  // namespace tolvane::desktop::shell
