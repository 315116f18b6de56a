// orbitview's frame rate on an 8-bit PseudoColor screen against a 24-bit
// TrueColor one, in one run: rounds alternate between the two X servers, each
// round a process of its own on one of them (the layer talks to one display
// per process). Prints each round and the ratio of the sums.
//
//   orbit_palette_bench DISPLAY8 DISPLAY24 [seconds per round (2)] [rounds (4)]
//
// Two Xvfb servers, started by tools/with-xvfb (one line):
//   XVFB_SCREEN=1024x768x8 tools/with-xvfb sh -c 'export D8=$DISPLAY; XVFB_SCREEN=1024x768x24
//   tools/with-xvfb sh -c "build/bench/orbit/orbit_palette_bench \$D8 \$DISPLAY"'
#include "facade/facade.h"
#include "scene/scene.h"
#include "toolkit/internal.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const int width = 512, height = 384;

Clock::time_point s_end;
long s_frames = 0;

// One scene frame, then the round's end check.
void benchIdle()
{
    sceneIdle();
    ++s_frames;
    if (Clock::now() >= s_end)
        PostQuitMessage(0);
}

// Frames per second through the toolkit's event loop for `seconds`.
double toolkitRound(double seconds)
{
    s_frames = 0;
    const Clock::time_point start = Clock::now();
    s_end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    fxOnIdle(benchIdle);
    wtRun();
    glFinish();
    return s_frames / std::chrono::duration<double>(Clock::now() - start).count();
}

// A round in this process, on $DISPLAY: prints its frame rate.
int rateRound(double seconds)
{
    fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
    fxSetWindowRect(0, 0, width, height);
    if (!fxOpenWindow("Raza DO DODEVA"))
        return 1;
    fxOnReshape(sceneReshape);
    wtOnDisplay(sceneDisplay);
    toolkitRound(seconds / 4); // warm-up: recordings, the server's first paints
    std::printf("%.3f\n", toolkitRound(seconds));
    wtDestroyWindow(wtState.window);
    return 0;
}

// Runs one round in a child process on `display`; its frame rate, -1 on failure.
double roundOn(const char *self, const std::string &display, double seconds)
{
    const std::string command = "DISPLAY='" + display + "' '" + self + "' --rate " + std::to_string(seconds);
    FILE *child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double fps = -1;
    if (std::fscanf(child, "%lf", &fps) != 1)
        fps = -1;
    return pclose(child) == 0 ? fps : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::string(argv[1]) == "--rate")
        return rateRound(std::atof(argv[2]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: orbit_palette_bench DISPLAY8 DISPLAY24 [seconds] [rounds]\n");
        return 2;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 2.0;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 4;
    double sum8 = 0, sum24 = 0;
    for (int i = 0; i < rounds; ++i) {
        const double fps8 = roundOn(argv[0], argv[1], seconds);
        const double fps24 = roundOn(argv[0], argv[2], seconds);
        if (fps8 < 0 || fps24 < 0) {
            std::fprintf(stderr, "orbit_palette_bench: round %d failed\n", i + 1);
            return 1;
        }
        std::printf("round %d: 8-bit %.1f fps, 24-bit %.1f fps\n", i + 1, fps8, fps24);
        sum8 += fps8;
        sum24 += fps24;
    }
    const double ratio = sum8 / sum24;
    std::printf("frame rate ratio 8-bit/24-bit: %.3f (target 0.9 or better: %s)\n", ratio,
                ratio >= 0.9 ? "met" : "NOT met");
    return 0;
}
