// The pixel-format request built from each display-mode bit, and the facade's
// pure parts: key bindings and the model lookup. No display needed.
#include "facade/internal.h"
#include "toolkit/internal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One row: the display-mode bits given and the descriptor fields expected back.
struct RequestCase {
    const char *name;
    DisplayMode mode;
    DWORD flags;
    BYTE pixelType;
    BYTE colorBits;
    BYTE alphaBits;
    BYTE accumBits;
    BYTE depthBits;
    BYTE stencilBits;
};

// Every request draws to a window with OpenGL; dbl adds PFD_DOUBLEBUFFER for MODE_DOUBLE.
const DWORD single = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
const DWORD dbl = single | PFD_DOUBLEBUFFER;

// Accumulation bits depend on the other bits: 24 for RGBA, 32 with alpha, 8 in index mode, 16
// index with alpha; with both depth bits, 16 wins.
const RequestCase requestCases[] = {
    {"rgba_single_plain", 0, single, PFD_TYPE_RGBA, 24, 0, 0, 0, 0},
    {"index", MODE_INDEX, single, PFD_TYPE_COLORINDEX, 8, 0, 0, 0, 0},
    {"double", MODE_DOUBLE, dbl, PFD_TYPE_RGBA, 24, 0, 0, 0, 0},
    {"accum_rgba", MODE_ACCUM, single, PFD_TYPE_RGBA, 24, 0, 24, 0, 0},
    {"alpha", MODE_ALPHA, single, PFD_TYPE_RGBA, 24, 8, 0, 0, 0},
    {"accum_alpha", MODE_ACCUM | MODE_ALPHA, single, PFD_TYPE_RGBA, 24, 8, 32, 0, 0},
    {"index_alpha_accum", MODE_INDEX | MODE_ALPHA | MODE_ACCUM, single, PFD_TYPE_COLORINDEX, 8, 8, 16, 0, 0},
    {"index_accum", MODE_INDEX | MODE_ACCUM, single, PFD_TYPE_COLORINDEX, 8, 0, 8, 0, 0},
    {"depth24", MODE_DEPTH24, single, PFD_TYPE_RGBA, 24, 0, 0, 24, 0},
    {"depth16", MODE_DEPTH16, single, PFD_TYPE_RGBA, 24, 0, 0, 16, 0},
    {"depth16_wins", MODE_DEPTH24 | MODE_DEPTH16, single, PFD_TYPE_RGBA, 24, 0, 0, 16, 0},
    {"stencil", MODE_STENCIL, single, PFD_TYPE_RGBA, 24, 0, 0, 0, 4},
    {"fixed332_no_effect", MODE_FIXED_332, single, PFD_TYPE_RGBA, 24, 0, 0, 0, 0},
    {"unused_bits", 0x4 | 0x80 | 0x400 | 0x80000000u, single, PFD_TYPE_RGBA, 24, 0, 0, 0, 0},
    {"orbitview", MODE_DOUBLE | MODE_DEPTH16, dbl, PFD_TYPE_RGBA, 24, 0, 0, 16, 0},
    {"everything", 0x37B, dbl, PFD_TYPE_COLORINDEX, 8, 8, 16, 16, 4},
};

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, FieldsFollowTheModeAndEverythingElseIsZero)
{
    const RequestCase &c = GetParam();
    PIXELFORMATDESCRIPTOR request;
    // Filling with 0xAB makes any field the builder leaves unwritten differ from the zeroed
    // expectation at the memcmp.
    std::memset(&request, 0xAB, sizeof request); // every field must be written
    wtBuildRequest(c.mode, &request);

    PIXELFORMATDESCRIPTOR expected;
    std::memset(&expected, 0, sizeof expected);
    // 40 matches the size checked below.
    expected.nSize = 40;
    expected.nVersion = 1;
    expected.dwFlags = c.flags;
    expected.iPixelType = c.pixelType;
    expected.cColorBits = c.colorBits;
    expected.cAlphaBits = c.alphaBits;
    expected.cAccumBits = c.accumBits;
    expected.cDepthBits = c.depthBits;
    expected.cStencilBits = c.stencilBits;
    expected.iLayerType = PFD_MAIN_PLANE;

    EXPECT_EQ(sizeof(PIXELFORMATDESCRIPTOR), 40u);
    // Field by field first, so a failure names the field before the whole-struct comparison.
    EXPECT_EQ(request.dwFlags, expected.dwFlags);
    EXPECT_EQ(request.iPixelType, expected.iPixelType);
    EXPECT_EQ(request.cColorBits, expected.cColorBits);
    EXPECT_EQ(request.cAlphaBits, expected.cAlphaBits);
    EXPECT_EQ(request.cAccumBits, expected.cAccumBits);
    EXPECT_EQ(request.cDepthBits, expected.cDepthBits);
    EXPECT_EQ(request.cStencilBits, expected.cStencilBits);
    // Catches fields not in the table, such as the 0xAB fill left in a field never written.
    EXPECT_EQ(std::memcmp(&request, &expected, sizeof request), 0) << "a field outside the table is set";
}

INSTANTIATE_TEST_SUITE_P(EveryBit, RequestTest, ::testing::ValuesIn(requestCases),
                         [](const ::testing::TestParamInfo<RequestCase> &info) { return info.param.name; });

// ---- Key bindings ----

std::vector<int> g_calls;
void actionA()
{
    g_calls.push_back(1);
}
void actionB()
{
    g_calls.push_back(2);
}
// Binds key 60 again while key 60 is being dispatched.
void actionAddsBinding()
{
    g_calls.push_back(3);
    fxOnKey(60, actionB);
}

class KeyBindingTest : public ::testing::Test {
protected:
    // fxState is global: clearing the count keeps bindings from other tests out.
    void SetUp() override
    {
        fxState.keyCount = 0;
        g_calls.clear();
    }
    void TearDown() override { fxState.keyCount = 0; }
};

TEST_F(KeyBindingTest, TwoBindingsOfOneKeyBothRunInOrderOfAddition)
{
    fxOnKey(32, actionB);
    fxOnKey(13, actionA);
    fxOnKey(32, actionA);
    // Both key-32 bindings run, first added first, and the key-13 binding between them does not;
    // the modifiers change nothing.
    EXPECT_EQ(fxDispatchKey(32, MOD_SHIFT | MOD_CONTROL), 1);
    EXPECT_EQ(g_calls, (std::vector<int>{2, 1}));
}

TEST_F(KeyBindingTest, KeyWithoutBindingCallsNothingAndAsksNoRedraw)
{
    fxOnKey(32, actionA);
    EXPECT_EQ(fxDispatchKey(33, 0), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(KeyBindingTest, BindingAddedDuringDispatchIsSeenInTheSameDispatch)
{
    fxOnKey(60, actionAddsBinding);
    // Calls 3 then 2: the dispatch sees the binding appended during it.
    EXPECT_EQ(fxDispatchKey(60, 0), 1);
    EXPECT_EQ(g_calls, (std::vector<int>{3, 2}));
}

TEST_F(KeyBindingTest, BindingsBeyondTheTableAreDroppedNotWrittenPastIt)
{
    // Fills the table exactly.
    for (int i = 0; i < FX_MAX_KEY_BINDINGS; ++i)
        fxOnKey(1000 + i, actionA);
    ASSERT_EQ(fxState.keyCount, FX_MAX_KEY_BINDINGS);
    // The count lies right behind the table: an overrun would overwrite it.
    for (int i = 0; i < 5; ++i)
        fxOnKey(7, actionB);
    EXPECT_EQ(fxState.keyCount, FX_MAX_KEY_BINDINGS);
    // None of the five extra key-7 bindings was stored, so nothing runs and 0 is returned.
    EXPECT_EQ(fxDispatchKey(7, 0), 0);
    // The last stored binding still works, calling actionA once.
    EXPECT_EQ(fxDispatchKey(1000 + FX_MAX_KEY_BINDINGS - 1, 0), 1);
    EXPECT_EQ(g_calls, (std::vector<int>{1}));
}

// ---- Model lookup over hand-made entries ----

class ModelLookupTest : public ::testing::Test {
protected:
    // Any kind index works; these tests fill only heads[3].
    static constexpr int kind = 3;
    ModelEntry older{11, nullptr, 2, olderParams};
    // Newer links to older, making a two-entry chain with list names 12 and 11.
    ModelEntry newer{12, &older, 2, newerParams};
    double olderParams[2] = {1.0, 2.0};
    double newerParams[2] = {1.0, 2.5};
    // The lookup starts at newer, so it visits 12 before 11.
    void SetUp() override { fxState.models.heads[kind] = &newer; }
    void TearDown() override { fxState.models.heads[kind] = nullptr; }
};

TEST_F(ModelLookupTest, ExactParametersFindTheirList)
{
    const double a[2] = {1.0, 2.0};
    const double b[2] = {1.0, 2.5};
    EXPECT_EQ(fxFindModel(kind, a, 2), 11u);
    EXPECT_EQ(fxFindModel(kind, b, 2), 12u);
}

TEST_F(ModelLookupTest, NewestMatchWinsWhenTheCallersCountIsAPrefix)
{
    const double prefix[1] = {1.0};
    // A count of 1 compares only the first parameter; both entries hold 1.0, and the first one
    // visited, newest, answers 12.
    EXPECT_EQ(fxFindModel(kind, prefix, 1), 12u);
}

TEST_F(ModelLookupTest, NoToleranceAndOtherKindsAreEmpty)
{
    const double close[2] = {1.0, 2.0000000000000004};
    // 2.0000000000000004 is the next double above 2.0; comparison is exact, so nothing matches and
    // 0 is returned.
    EXPECT_EQ(fxFindModel(kind, close, 2), 0u);
    // Kind 4 has no entries, so 0 even for parameters that match in kind 3.
    EXPECT_EQ(fxFindModel(kind + 1, olderParams, 2), 0u);
}

} // namespace
