// Keyboard and mouse input, generated through the X server's test extension.
#include "support.h"

using namespace plattest;

namespace {

using InputTest = WindowTest;

TEST_F(InputTest, Placeholder)
{
    HWND window = createShown();
    EXPECT_NE(window, nullptr);
}

} // namespace
