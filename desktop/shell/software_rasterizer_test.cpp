/*
 * Runs a table of renderer names through the classifier, covering mixed case, blank names and
 * hardware names that mention LLVM.
 */
#include "desktop/shell/software_rasterizer.h"

#include <string_view>

#include <gtest/gtest.h>

namespace desktop_shell_software_rasterizer_test {

using tolvane::desktop::shell::is_software_rasterizer;

struct Case {
  std::string_view renderer;
  bool software;
};

// Renderer names as drivers report them.
constexpr Case kCases[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
    {"softpipe", true},
    {"Software Rasterizer", true},
    {"", true},
    {"   ", true},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
    {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
    {"SVGA3D; build: RELEASE;  LLVM;", false},
    {"virgl (Mesa Intel(R) Xe Graphics)", false},
};

// The AMD and SVGA3D names contain `LLVM` but none of the searched words, so a search for `llvm`
// alone would misjudge them.
TEST(SoftwareRasterizer, TellsProcessorDriversFromGraphicsHardware) {
  // The quotes make an empty or blank name visible in a failure message.
  for (const Case& c : kCases) EXPECT_EQ(is_software_rasterizer(c.renderer), c.software) << "'" << c.renderer << "'";
}

}  // namespace desktop_shell_software_rasterizer_test
