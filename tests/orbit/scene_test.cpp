// The orbit scene on a real GL context under a private X server: where the
// first frame's spheres stand (read back through GL feedback and from the
// front buffer), their lighting, the animation, the projection and the
// model cache as the scene uses it.
#include "scene/scene.h"
#include "support.h"

#include <w32probe.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace orbittest;

namespace {

const int width = 512, height = 384;

class SceneTest : public OrbitTest {
protected:
    void SetUp() override
    {
        OrbitTest::SetUp();
        sceneState = SceneState{};
        fxSetDisplayMode(MODE_DOUBLE | MODE_DEPTH16);
        fxSetWindowRect(0, 0, width, height);
        ASSERT_EQ(fxOpenWindow("Raza DO DODEVA"), 1);
        dispatchQueued();
        sceneReshape(width, height);
    }
};

// One sphere of a frame as GL feedback reports it: which cached model it
// replayed (its radius) and where the model's origin lands in the window.
struct SphereMark {
    double radius;
    double x, y;
};

// Runs frame() in feedback mode with every cached sphere list replaced by a
// marker: a pass-through token naming the entry, then the window position of
// the model's origin (a raster position, reported by a one-pixel bitmap). The
// scene's own matrices and calls are unchanged; only the lists' content is.
// (Replaying recorded vertex data in feedback mode crashes Mesa 22's software
// rasteriser, so the spheres' polygons cannot be fed back themselves.)
std::vector<SphereMark> frameSpheres(void (*frame)())
{
    frame(); // records the lists
    std::vector<double> radii;
    for (ModelEntry *e = fxState.models.heads[MODEL_SOLID_SPHERE]; e; e = e->next) {
        glNewList(e->list, GL_COMPILE);
        glPassThrough(static_cast<GLfloat>(radii.size()));
        glRasterPos3f(0, 0, 0);
        static const GLubyte dot = 0x80;
        glBitmap(1, 1, 0, 0, 0, 0, &dot); // an empty one reports nothing in Mesa
        glEndList();
        radii.push_back(e->params[0]);
    }

    static std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    frame();
    GLint used = glRenderMode(GL_RENDER);
    EXPECT_GT(used, 0) << "feedback buffer overflow or nothing drawn";

    std::vector<SphereMark> marks;
    for (GLint i = 0; i + 1 < used;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_PASS_THROUGH_TOKEN) {
            size_t entry = static_cast<size_t>(buffer[i++]);
            EXPECT_LT(entry, radii.size());
            marks.push_back({entry < radii.size() ? radii[entry] : -1, -1, -1});
        } else if (token == GL_BITMAP_TOKEN) {
            if (!marks.empty()) {
                marks.back().x = buffer[i];
                marks.back().y = buffer[i + 1];
            }
            i += 3;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return marks;
}

// Window position of a point given in the scene's ring frame: translated to
// depth -20, turned by `angle` degrees about `axis`.
std::pair<double, double> project(double x, double y, double angle, double ax, double ay, double az)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -20);
    glRotatef(static_cast<GLfloat>(angle), static_cast<GLfloat>(ax), static_cast<GLfloat>(ay),
              static_cast<GLfloat>(az));
    GLdouble model[16], proj[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, proj);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPopMatrix();
    GLdouble wx, wy, wz;
    gluProject(x, y, 0, model, proj, viewport, &wx, &wy, &wz);
    return {wx, wy};
}

struct RingExpectation {
    double radius;
    double angle;
    double axis[3];
};

// Checks one frame's spheres against the three rings and the centre. A wrong
// count stops it before any sphere is read: callers wrap it in
// ASSERT_NO_FATAL_FAILURE, so that they stop too.
void expectRingsAt(const std::vector<SphereMark> &spheres, const RingExpectation (&rings)[3])
{
    ASSERT_EQ(spheres.size(), 31u) << "three rings of ten and the centre";
    const double ringSphereRadius[3] = {1.0, 0.6f, 0.5};
    const double step = 0.628f;
    for (int ring = 0; ring < 3; ++ring) {
        for (int k = 0; k < 10; ++k) {
            const SphereMark &s = spheres[ring * 10 + k];
            const RingExpectation &r = rings[ring];
            auto [ex, ey] = project(r.radius * std::cos(k * step), r.radius * std::sin(k * step), r.angle, r.axis[0],
                                    r.axis[1], r.axis[2]);
            EXPECT_EQ(s.radius, ringSphereRadius[ring]) << "ring " << ring << " sphere " << k;
            EXPECT_NEAR(s.x, ex, 0.01) << "ring " << ring << " sphere " << k;
            EXPECT_NEAR(s.y, ey, 0.01) << "ring " << ring << " sphere " << k;
        }
    }
    // The centre sphere, as large as the outer ring's, in the middle of the window.
    EXPECT_EQ(spheres[30].radius, 1.0);
    EXPECT_NEAR(spheres[30].x, width / 2.0, 0.01);
    EXPECT_NEAR(spheres[30].y, height / 2.0, 0.01);
}

TEST_F(SceneTest, FirstFrameHasTenSpheresPerRingWhereTheProjectionPutsThem)
{
    auto spheres = frameSpheres(sceneDisplay);
    const RingExpectation rings[3] = {{3.0, 0, {0, 0, 1}}, {2.2, 0, {0, 1, 0}}, {1.4, 0, {1, 0, 0}}};
    ASSERT_NO_FATAL_FAILURE(expectRingsAt(spheres, rings));
    // The first sphere of each ring on the positive x axis: right of the centre, on its row.
    for (int ring = 0; ring < 3; ++ring) {
        EXPECT_GT(spheres[ring * 10].x, width / 2.0 + 50);
        EXPECT_NEAR(spheres[ring * 10].y, height / 2.0, 0.01);
    }
}

TEST_F(SceneTest, EachIdleCallTurnsTheRingsAboutTheirAxes)
{
    sceneIdle();
    auto spheres = frameSpheres(sceneDisplay);
    const RingExpectation rings[3] = {{3.0, 2, {0, 0, 1}}, {2.2, 3, {0, 1, 0}}, {1.4, 1, {1, 0, 0}}};
    ASSERT_NO_FATAL_FAILURE(expectRingsAt(spheres, rings));
}

// The client area as it is on the screen now, read from outside the program.
// The frame's image travels through the layer's own server connection; a busy
// server may show it a moment later, so an unchanged read is retried (bounded).
std::vector<unsigned char> screenPixels(const std::vector<unsigned char> &previous = {})
{
    glFinish();
    std::vector<unsigned char> pixels(width * height * 3);
    for (int attempt = 0; attempt < 50; ++attempt) {
        dispatchQueued(); // also sends the layer's pending requests to the server
        EXPECT_TRUE(w32probeReadClient(wtState.window, 0, 0, width, height, pixels.data()));
        bool black = std::all_of(pixels.begin(), pixels.end(), [](unsigned char c) { return c == 0; });
        if (!black && pixels != previous)
            break;
        w32testWaitForDisplay(20);
    }
    return pixels;
}

struct Rgb {
    int r, g, b;
};

// The pixel at GL window coordinates (origin bottom left) of a top-down screen read.
Rgb at(const std::vector<unsigned char> &pixels, double x, double y)
{
    size_t row = static_cast<size_t>(height - 1 - static_cast<int>(y));
    size_t i = (row * width + static_cast<size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

// Whether the screen shows a colour whose components lie between `low` and
// `high`. An 8-bit screen shows each colour as the toolkit palette's entry
// of its 3-3-2 index, each component GL's nearest level or, dithered, the
// level below or above its exact one: there the pixel must be the entry of
// an index whose levels lie between those of the bounds, rounded outwards.
bool showsColourWithin(Rgb shown, Rgb low, Rgb high)
{
    if (!w32probePaletteScreen())
        return shown.r >= low.r && shown.r <= high.r && shown.g >= low.g && shown.g <= high.g && shown.b >= low.b &&
               shown.b <= high.b;
    PALETTEENTRY palette[256];
    if (GetPaletteEntries(wtState.palette, 0, 256, palette) != 256)
        return false;
    auto meets = [](int level, int bits, int lowBound, int highBound) {
        const double top = (1 << bits) - 1;
        return level >= std::floor(lowBound * top / 255) && level <= std::ceil(highBound * top / 255);
    };
    for (int i = 0; i < 256; ++i)
        if (meets(i & 7, 3, low.r, high.r) && meets((i >> 3) & 7, 3, low.g, high.g) &&
            meets(i >> 6, 2, low.b, high.b) && palette[i].peRed == shown.r && palette[i].peGreen == shown.g &&
            palette[i].peBlue == shown.b)
            return true;
    return false;
}

TEST_F(SceneTest, SpheresAreLitInTheLightsColoursAndLaterFramesDiffer)
{
    sceneDisplay();
    auto first = screenPixels();

    // Facing the viewer: the red light from the upper right front and the dim
    // green one from the front; the blue one lights only the lower left limb.
    Rgb centre = at(first, width / 2.0, height / 2.0);
    EXPECT_TRUE(showsColourWithin(centre, {108, 56, 0}, {148, 86, 29}))
        << centre.r << "," << centre.g << "," << centre.b;

    auto [lx, ly] = project(-0.6, -0.6, 0, 0, 0, 1); // normal (-0.6, -0.6, 0.53) on the centre sphere
    Rgb limb = at(first, lx, ly);
    EXPECT_GT(limb.b, 60);
    EXPECT_GT(limb.b, limb.r + 40);
    EXPECT_GT(limb.b, limb.g);

    auto [ox, oy] = project(3.0, 0, 0, 0, 0, 1); // the outer ring's first sphere
    Rgb outer = at(first, ox, oy);
    EXPECT_GT(outer.r, outer.g);
    EXPECT_GT(outer.g, outer.b);
    EXPECT_GT(outer.r, 80);

    Rgb corner = at(first, 2, 2);
    EXPECT_EQ(corner.r + corner.g + corner.b, 0) << "the background is cleared to black";

    for (int i = 0; i < 10; ++i)
        sceneIdle();
    auto later = screenPixels(first);
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); i += 3)
        differing += first[i] != later[i] || first[i + 1] != later[i + 1] || first[i + 2] != later[i + 2];
    EXPECT_GT(differing, 2000u);
}

std::vector<double> sphereRadiiNewestFirst(std::vector<unsigned> *lists = nullptr)
{
    std::vector<double> radii;
    for (ModelEntry *e = fxState.models.heads[MODEL_SOLID_SPHERE]; e; e = e->next) {
        radii.push_back(e->params[0]);
        if (lists)
            lists->push_back(e->list);
    }
    return radii;
}

TEST_F(SceneTest, FirstFrameRecordsThreeListsAndLaterFramesNone)
{
    sceneDisplay();
    std::vector<unsigned> lists;
    auto radii = sphereRadiiNewestFirst(&lists);
    ASSERT_EQ(radii, (std::vector<double>{0.5, static_cast<double>(0.6f), 1.0}));
    EXPECT_LT(lists[2], lists[1]); // made in the order 1.0, 0.6, 0.5
    EXPECT_LT(lists[1], lists[0]);
    for (unsigned list : lists)
        EXPECT_TRUE(glIsList(list));

    for (int i = 0; i < 5; ++i)
        sceneIdle();
    std::vector<unsigned> after;
    EXPECT_EQ(sphereRadiiNewestFirst(&after), radii);
    EXPECT_EQ(after, lists);
    EXPECT_FALSE(glIsList(lists[0] + 1)) << "a later frame made a list";
}

TEST_F(SceneTest, AnglesStepAndWrapToExactlyZero)
{
    sceneIdle();
    EXPECT_EQ(sceneState.angleZ, 2.0f);
    EXPECT_EQ(sceneState.angleY, 3.0f);
    EXPECT_EQ(sceneState.angleX, 1.0f);
    for (int i = 1; i < 120; ++i)
        sceneIdle();
    EXPECT_EQ(sceneState.angleY, 0.0f);
    EXPECT_EQ(sceneState.angleZ, 240.0f);
    for (int i = 120; i < 180; ++i)
        sceneIdle();
    EXPECT_EQ(sceneState.angleZ, 0.0f);
    EXPECT_EQ(sceneState.angleX, 180.0f);
    for (int i = 180; i < 360; ++i) {
        sceneIdle();
        ASSERT_LT(sceneState.angleX, 360.0f);
    }
    EXPECT_EQ(sceneState.angleZ, 0.0f);
    EXPECT_EQ(sceneState.angleY, 0.0f);
    EXPECT_EQ(sceneState.angleX, 0.0f);
}

TEST_F(SceneTest, WiderWindowKeepsTheVerticalFieldOfView)
{
    sceneReshape(1024, 384);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 384);
    GLdouble p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    const double pi = std::acos(-1.0);
    double f = 1.0 / std::tan(22.5 / 2 * pi / 180);
    EXPECT_NEAR(p[5], f, 1e-5);
    EXPECT_NEAR(p[0], f / (1024.0 / 384.0), 1e-5);
}

class MinimisedTest : public SceneTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(MinimisedTest, ZeroSideGivesGlNoNonFiniteProjection)
{
    GLdouble before[16];
    glGetDoublev(GL_PROJECTION_MATRIX, before);
    sceneReshape(GetParam().first, GetParam().second);
    GLdouble p[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(std::isfinite(p[i])) << i;
        EXPECT_EQ(p[i], before[i]) << "the last real projection stays";
    }
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    sceneDisplay(); // a frame while minimised is harmless
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Sizes, MinimisedTest,
                         ::testing::Values(std::make_pair(0, 0), std::make_pair(512, 0), std::make_pair(0, 384)));

// The whole loop as orbitview runs it, stopped after five idle frames.
int g_frames;
void idleFiveFramesThenClose()
{
    sceneIdle();
    if (++g_frames == 5)
        wtDestroyWindow(wtState.window);
}

TEST_F(SceneTest, TheEventLoopDrivesTheAnimation)
{
    g_frames = 0;
    fxOnReshape(sceneReshape);
    fxOnIdle(idleFiveFramesThenClose);
    fxRun(sceneDisplay);
    EXPECT_EQ(g_frames, 5);
    EXPECT_EQ(sceneState.angleZ, 10.0f);
    EXPECT_EQ(sceneState.angleY, 15.0f);
    EXPECT_EQ(sceneState.angleX, 5.0f);
    EXPECT_EQ(wtState.window, nullptr);
}

} // namespace
