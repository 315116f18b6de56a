// orbitview.exe under Wine, seen from outside as a user sees it: its window
// found on the X display by its title, the scene read from the screen, and the
// program ended by Escape (a real key through the X test extension) or by the
// window manager's close, with exit code 0 both times.
#include "wine_support.h"

#include "common/window.h"

#include <windows.h>

#include <w32probe.h>
#include <w32testsupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace winestage;

namespace {

const char kTitle[] = "Raza DO DODEVA";
const int kWidth = 512, kHeight = 384;

// The scene's projection: 22.5 degrees vertically over 384 rows, the rings
// 20 units away. The outer ring turns about the view axis, so its spheres
// always lie on one circle around the middle, whatever the frame.
const double kPixelsPerUnit = (kHeight / 2.0) / (20.0 * std::tan(22.5 / 2.0 * M_PI / 180.0));
const double kOuterRingRadius = 3.0 * kPixelsPerUnit;        // about 145 pixels
const double kOuterRingReach = (3.0 + 1.0) * kPixelsPerUnit; // the outer spheres' far edge

// The middle of the centre sphere faces the viewer: the red light at 1/sqrt(3),
// the green one (0.3) head on, the blue one from behind; the default material
// (diffuse 0.8, ambient 0.2 of the scene's ambient 0.2).
const double kCentreColour[3] = {255 * (0.04 + 0.8 / std::sqrt(3.0)), 255 * (0.04 + 0.8 * 0.3), 255 * 0.04};

struct Picture {
    std::vector<unsigned char> rgb;
    const unsigned char *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * kWidth + x) * 3]; }
    bool dark(int x, int y) const { return at(x, y)[0] < 12 && at(x, y)[1] < 12 && at(x, y)[2] < 12; }
    // Nothing drawn at all: the window's black class background. No frame of
    // the scene looks like this (the centre sphere is always in it).
    bool bare() const
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (!dark(x, y))
                    return false;
        return !rgb.empty();
    }
};

// The window's client area as it is on the screen now.
Picture look(HWND window)
{
    Picture picture;
    picture.rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    if (!w32probeReadClient(window, 0, 0, kWidth, kHeight, picture.rgb.data()))
        picture.rgb.clear();
    return picture;
}

// A look at a frame of the scene. When X exposes the window (once, soon after
// it is mapped) its next paint erases the client area to the class background
// before the frame is drawn again; a look that falls in between sees the bare
// background and is taken again (bounded). `erased` counts such looks.
Picture lookAtFrame(HWND window, int &erased)
{
    Picture picture = look(window);
    if (!picture.bare())
        return picture;
    ++erased;
    for (int i = 0; i < 80 && picture.bare(); ++i) {
        pause(25);
        picture = look(window);
    }
    return picture;
}

// orbitview.exe running under Wine until it ends or the test is over.
class OrbitviewUnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(wine().problem.empty()) << wine().problem;
        // Wine now and then fails to start a program (it ends at once):
        // then once more.
        for (int attempt = 0; attempt < 2; ++attempt) {
            program = std::make_unique<Child>();
            ASSERT_TRUE(program->start(wine().command({wine().exe("scene/orbitview.exe").string()})));
            waitForWindow();
            if (window || program->running())
                break;
        }
        ASSERT_NE(window, nullptr) << "no drawn window titled \"" << kTitle << "\" within 30 s; " << program->output()
                                   << program->errors();
    }

    // Waits (bounded) for the window and its first drawn frame.
    void waitForWindow()
    {
        for (int i = 0; i < 1200 && !window; ++i) {
            HWND found = testcommon::findTopLevelWindow(kTitle);
            if (found) {
                Picture picture = look(found);
                for (size_t k = 0; k < picture.rgb.size() && !window; ++k)
                    if (picture.rgb[k] > 40)
                        window = found;
            }
            if (!window)
                pause(25);
            if (!program->running())
                return; // ended early
        }
    }

    std::unique_ptr<Child> program;
    HWND window = nullptr;
};

TEST_F(OrbitviewUnderWine, DrawsTheLitTurningSceneAndExitsZeroOnClose)
{
    int width = 0, height = 0;
    ASSERT_TRUE(w32probeClientSize(window, &width, &height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);

    // Several looks at the turning scene. In each: the outer ring's spheres
    // cover its circle, nothing is drawn beyond its reach. The middle of the
    // centre sphere shows its lit colour whenever no inner sphere passes in
    // front of it, so in most looks.
    const int looks = 12;
    int centreSeen = 0;
    int erased = 0;
    bool changed = false;
    Picture first = lookAtFrame(window, erased);
    for (int i = 0; i < looks; ++i) {
        Picture picture = lookAtFrame(window, erased);
        ASSERT_FALSE(picture.rgb.empty());
        ASSERT_FALSE(picture.bare()) << "look " << i << ": nothing drawn for 2 s";
        changed = changed || picture.rgb != first.rgb;

        int covered = 0;
        const int samples = 72;
        for (int k = 0; k < samples; ++k) {
            double a = 2 * M_PI * k / samples;
            int x = static_cast<int>(std::lround(kWidth / 2.0 + kOuterRingRadius * std::cos(a)));
            int y = static_cast<int>(std::lround(kHeight / 2.0 - kOuterRingRadius * std::sin(a)));
            covered += picture.dark(x, y) ? 0 : 1;
        }
        EXPECT_GE(covered, samples * 9 / 10) << "look " << i << ": the outer ring's circle is not covered";

        int stray = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (std::hypot(x + 0.5 - kWidth / 2.0, y + 0.5 - kHeight / 2.0) > kOuterRingReach + 6 &&
                    !picture.dark(x, y))
                    ++stray;
        EXPECT_EQ(stray, 0) << "look " << i << ": drawn beyond the outer ring";

        const unsigned char *centre = picture.at(kWidth / 2, kHeight / 2);
        bool lit = true;
        for (int c = 0; c < 3; ++c)
            lit = lit && std::fabs(centre[c] - kCentreColour[c]) <= 16;
        centreSeen += lit ? 1 : 0;
        pause(60);
    }
    EXPECT_GE(centreSeen, looks / 2) << "the centre sphere's lit colour (" << kCentreColour[0] << ", "
                                     << kCentreColour[1] << ", " << kCentreColour[2] << ") is rarely there";
    EXPECT_TRUE(changed) << "the rings do not turn";
    // The window is exposed once; every other paint draws over the last frame.
    EXPECT_LE(erased, 1) << "the window was seen erased, without its frame, in " << erased << " looks";

    // The window manager's close.
    ASSERT_TRUE(w32probeCloseWindow(window));
    EXPECT_EQ(program->finish(20), 0) << (program->timedOut() ? "still running 20 s after the close" : "");
}

TEST_F(OrbitviewUnderWine, EscapeEndsItWithExitCodeZero)
{
    // A user clicks into the window, which gives it the keyboard, then
    // presses Escape: real input through the X test extension.
    std::string where = wine().run({wine().exe("tools/winprobe/winprobe.exe").string(), "where", kTitle}, 30);
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(where.c_str(), "client %d %d %d %d", &x, &y, &width, &height), 4) << where;
    w32testMoveMouse(x + width / 2, y + height / 2);
    w32testButton(1, TRUE);
    w32testButton(1, FALSE);
    pause(200);
    w32testTapKey(VK_ESCAPE);
    EXPECT_EQ(program->finish(20), 0) << (program->timedOut() ? "still running 20 s after Escape" : "");
}

} // namespace
