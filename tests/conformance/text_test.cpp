// Text through the A functions: the ANSI code page is Windows-1252.
#include "conformance.h"

#include <string>

namespace {

TEST(CharNext, StepsOneByteInASingleByteCodePage)
{
    const char text[] = "a\x80\x9f";
    EXPECT_EQ(CharNextA(text), text + 1);
    EXPECT_EQ(CharNextA(text + 1), text + 2);
    EXPECT_EQ(CharNextA(text + 3), text + 3) << "the terminator is not passed";
}

} // namespace
