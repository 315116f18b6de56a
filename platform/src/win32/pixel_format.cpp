// Pixel formats: ChoosePixelFormat, DescribePixelFormat, GetPixelFormat and
// SetPixelFormat, over the display's GLX configurations (or the simulated
// palette display's formats, each rendered through the closest real one).
#include "win32/window_record.h"

#include "trace.h"
#include "win32/dc.h"
#include "win32/palette_display.h"
#include "win32/pixel_format.h"
#include "x11/glx.h"
#include "x11/window.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace {

// A frame with no logical palette realized: every index shows as its nearest.
const std::vector<uint8_t> kNoLogicalPalette;

// Win32's own flag for "either buffering will do".
constexpr DWORD kDoubleBufferDontCare = 0x40000000;

// The descriptor Win32 reports for a GLX configuration.
PIXELFORMATDESCRIPTOR win32Describe(const X11GlConfig &c)
{
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (c.doubleBuffer)
        pfd.dwFlags |= PFD_DOUBLEBUFFER;
    if (c.stereo)
        pfd.dwFlags |= PFD_STEREO;
    pfd.iPixelType = c.rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    if (c.rgba) {
        pfd.cRedBits = static_cast<BYTE>(c.redBits);
        pfd.cRedShift = static_cast<BYTE>(c.redShift);
        pfd.cGreenBits = static_cast<BYTE>(c.greenBits);
        pfd.cGreenShift = static_cast<BYTE>(c.greenShift);
        pfd.cBlueBits = static_cast<BYTE>(c.blueBits);
        pfd.cBlueShift = static_cast<BYTE>(c.blueShift);
        // Win32 counts colour bits without alpha.
        pfd.cColorBits = static_cast<BYTE>(c.redBits + c.greenBits + c.blueBits);
        pfd.cAlphaBits = static_cast<BYTE>(c.alphaBits);
        if (pfd.cAlphaBits)
            pfd.cAlphaShift = pfd.cColorBits;
    } else {
        pfd.cColorBits = static_cast<BYTE>(c.bufferBits);
    }
    pfd.cAccumRedBits = static_cast<BYTE>(c.accumRed);
    pfd.cAccumGreenBits = static_cast<BYTE>(c.accumGreen);
    pfd.cAccumBlueBits = static_cast<BYTE>(c.accumBlue);
    pfd.cAccumAlphaBits = static_cast<BYTE>(c.accumAlpha);
    pfd.cAccumBits = static_cast<BYTE>(c.accumRed + c.accumGreen + c.accumBlue + c.accumAlpha);
    pfd.cDepthBits = static_cast<BYTE>(c.depthBits);
    pfd.cStencilBits = static_cast<BYTE>(c.stencilBits);
    pfd.cAuxBuffers = static_cast<BYTE>(c.auxBuffers);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// The real formats: each configuration's descriptor, of configurations
// that Win32 callers could not tell apart only the first. Read once.
const std::vector<Win32Format> &win32RealFormats()
{
    static std::vector<Win32Format> formats;
    static bool read = false;
    const std::vector<X11GlConfig> &configs = x11GlxConfigs();
    if (read || configs.empty())
        return formats;
    read = true;
    for (size_t i = 0; i < configs.size(); ++i) {
        Win32Format format{win32Describe(configs[i]), static_cast<int>(i)};
        bool duplicate = std::any_of(formats.begin(), formats.end(), [&](const Win32Format &seen) {
            return std::memcmp(&seen.pfd, &format.pfd, sizeof format.pfd) == 0;
        });
        if (!duplicate)
            formats.push_back(format);
    }
    return formats;
}

// How far `have` is from the request: compared as a tuple, smallest wins.
// Order of importance: the pixel type, the buffering as requested, then
// every requested buffer present, then closeness of colour, alpha, depth,
// stencil and accumulation bits; the lower index breaks ties.
std::tuple<int, int, int, int, int, int, int, int> win32FormatDistance(const PIXELFORMATDESCRIPTOR &want,
                                                                       const PIXELFORMATDESCRIPTOR &have)
{
    int type = want.iPixelType == have.iPixelType ? 0 : 1;
    int buffering = 0;
    if (!(want.dwFlags & kDoubleBufferDontCare))
        buffering = ((want.dwFlags ^ have.dwFlags) & PFD_DOUBLEBUFFER) ? 1 : 0;
    int missing = 0;
    auto gap = [&missing](int wanted, int got) {
        if (wanted > 0 && got == 0)
            ++missing;
        return wanted > got ? wanted - got : got - wanted;
    };
    int colour = gap(want.cColorBits, have.cColorBits);
    int alpha = gap(want.cAlphaBits, have.cAlphaBits);
    int depth = gap(want.cDepthBits, have.cDepthBits);
    int stencil = gap(want.cStencilBits, have.cStencilBits);
    int accum = gap(want.cAccumBits, have.cAccumBits);
    return {type, buffering, missing, colour, alpha, depth, stencil, accum};
}

// Index (0-based) of the closest of `formats` to `want`, -1 when none can
// draw to a window with OpenGL.
int win32ClosestFormat(const std::vector<Win32Format> &formats, const PIXELFORMATDESCRIPTOR &want)
{
    int best = -1;
    decltype(win32FormatDistance(want, want)) bestDistance{};
    DWORD required = want.dwFlags & (PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL);
    for (size_t i = 0; i < formats.size(); ++i) {
        if ((formats[i].pfd.dwFlags & required) != required)
            continue;
        auto distance = win32FormatDistance(want, formats[i].pfd);
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

// The window of a device context, when it is one of ours.
Win32Window *win32WindowOfDC(HDC dc)
{
    HWND window = win32WindowFromDC(dc);
    return window ? win32FindWindow(window) : nullptr;
}

// SetPixelFormat without its trace.
BOOL win32SetPixelFormat(PlatApiCall &call, HDC dc, int format, const PIXELFORMATDESCRIPTOR *descriptor)
{
    (void)descriptor; // Win32 uses it only for metafiles
    if (call.fails()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    Win32Window *window = win32WindowOfDC(dc);
    if (!window || !x11Available()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (window->pixelFormat) {
        // A window's format is set once; setting the same again is harmless.
        if (window->pixelFormat == format)
            return TRUE;
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    std::vector<Win32Format> formats = win32Formats();
    if (format < 1 || format > static_cast<int>(formats.size()) ||
        formats[static_cast<size_t>(format - 1)].config < 0 ||
        !x11GlxCreateSurface(window->handle, static_cast<size_t>(formats[static_cast<size_t>(format - 1)].config),
                             window->clientWidth, window->clientHeight)) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    window->pixelFormat = format;
    // Until a palette is realized, frames show in the system palette's colours.
    win32ShowSystemPalette(dc, win32ReadSystemPalette(), &kNoLogicalPalette);
    return TRUE;
}

} // namespace

std::vector<Win32Format> win32Formats()
{
    std::vector<PIXELFORMATDESCRIPTOR> simulated = win32PaletteDisplayPixelFormats();
    const std::vector<Win32Format> &real = win32RealFormats();
    if (simulated.empty())
        return real;
    std::vector<Win32Format> formats;
    for (const PIXELFORMATDESCRIPTOR &pfd : simulated) {
        PIXELFORMATDESCRIPTOR rendering = pfd;
        rendering.iPixelType = PFD_TYPE_RGBA;
        rendering.cColorBits = 24;
        rendering.cAlphaBits = 0;
        int index = win32ClosestFormat(real, rendering);
        formats.push_back({pfd, index >= 0 ? real[static_cast<size_t>(index)].config : -1});
    }
    return formats;
}

namespace {

// ChoosePixelFormat without its trace.
int win32ChoosePixelFormat(PlatApiCall &call, HDC dc, const PIXELFORMATDESCRIPTOR *request)
{
    if (call.fails() ||
        (request && !(request->dwFlags & PFD_DOUBLEBUFFER) && call.failsAs("ChoosePixelFormat.single"))) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    if (!win32IsDC(dc) || !request) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int chosen = win32ClosestFormat(win32Formats(), *request) + 1;
    if (chosen == 0)
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return chosen;
}

// DescribePixelFormat without its trace.
int win32DescribePixelFormat(PlatApiCall &call, HDC dc, int format, UINT size, LPPIXELFORMATDESCRIPTOR descriptor)
{
    if (call.fails()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0; // the descriptor stays as it was
    }
    if (!win32IsDC(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::vector<Win32Format> formats = win32Formats();
    int count = static_cast<int>(formats.size());
    if (!descriptor)
        return count;
    if (format < 1 || format > count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::memcpy(descriptor, &formats[static_cast<size_t>(format - 1)].pfd,
                std::min<size_t>(size, sizeof(PIXELFORMATDESCRIPTOR)));
    return count;
}

// GetPixelFormat without its trace.
int win32GetPixelFormat(PlatApiCall &call, HDC dc)
{
    Win32Window *window = call.fails() ? nullptr : win32WindowOfDC(dc);
    int format = window ? window->pixelFormat : 0;
    if (!format)
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return format;
}

} // namespace

extern "C" {

int WINAPI ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR *request)
{
    PlatApiCall call("ChoosePixelFormat");
    int chosen = win32ChoosePixelFormat(call, dc, request);
    PLAT_TRACE(PLAT_TRACE_GDI, "ChoosePixelFormat(%p, flags 0x%lx, %d colour bits) = %d", static_cast<void *>(dc),
               static_cast<unsigned long>(request ? request->dwFlags : 0), request ? request->cColorBits : 0, chosen);
    return chosen;
}

int WINAPI DescribePixelFormat(HDC dc, int format, UINT size, LPPIXELFORMATDESCRIPTOR descriptor)
{
    PlatApiCall call("DescribePixelFormat");
    int count = win32DescribePixelFormat(call, dc, format, size, descriptor);
    PLAT_TRACE(PLAT_TRACE_GDI, "DescribePixelFormat(%p, %d) = %d", static_cast<void *>(dc), format, count);
    return count;
}

int WINAPI GetPixelFormat(HDC dc)
{
    PlatApiCall call("GetPixelFormat");
    int format = win32GetPixelFormat(call, dc);
    PLAT_TRACE(PLAT_TRACE_GDI, "GetPixelFormat(%p) = %d", static_cast<void *>(dc), format);
    return format;
}

BOOL WINAPI SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR *descriptor)
{
    PlatApiCall call("SetPixelFormat");
    BOOL result = win32SetPixelFormat(call, dc, format, descriptor);
    PLAT_TRACE(PLAT_TRACE_GDI, "SetPixelFormat(%p, %d) = %s", static_cast<void *>(dc), format,
               platTraceBool(result).c_str());
    return result;
}

} // extern "C"
