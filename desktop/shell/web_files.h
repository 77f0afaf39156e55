// The web UI's files, generated at build time from the web build (see tools/embed_web_files.cpp).
#pragma once

#include "desktop/config/embedded_assets.h"

namespace tolvane::desktop::shell {

// The table over the constant data compiled into the executable.
config::EmbeddedAssets embedded_web_files();

}  // namespace tolvane::desktop::shell
