// Whether an OpenGL driver draws on the processor: its renderer name (GL_RENDERER) names one of the
// software rasterizers (llvmpipe, softpipe, the classic "Software Rasterizer"), as the web engine's
// own driver list reads it. An empty name (a context that answers nothing) counts as one too.
#pragma once

#include <string_view>

namespace tolvane::desktop::shell {

bool is_software_rasterizer(std::string_view gl_renderer);

}  // namespace tolvane::desktop::shell
