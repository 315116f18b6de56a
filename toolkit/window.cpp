// Opening the window with its pixel format and rendering context, the event
// loop, the window procedure and the teardown.
#include "toolkit/palette.h"
#include "toolkit/internal.h"

namespace {

const char wtClassName[] = "tkLibWClass";

// Window style without WS_VISIBLE: the window is shown before its pixel format is set.
const DWORD wtWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

// The class name as a 16-bit string, built from the narrow one so that the same
// source compiles where WCHAR is wchar_t and where it is char16_t.
LPCWSTR wtWideClassName()
{
    static WCHAR name[sizeof wtClassName];
    for (size_t i = 0; i < sizeof wtClassName; ++i)
        name[i] = static_cast<WCHAR>(wtClassName[i]);
    return name;
}

// The window class record, the same for the narrow and the wide registration.
template <typename WindowClass, typename Char>
WindowClass wtClassRecord(HINSTANCE module, const Char *className)
{
    WindowClass wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = wtWindowProc;
    wc.hInstance = module;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = className;
    return wc;
}

// Registers the window class; a class left registered by an earlier open of
// this process is reused, since nothing ever unregisters it.
bool wtRegisterClass(HINSTANCE module, BOOL wide)
{
    ATOM atom;
    SetLastError(0);
    if (wide) {
        WNDCLASSW wc = wtClassRecord<WNDCLASSW>(module, wtWideClassName());
        atom = RegisterClassW(&wc);
    } else {
        WNDCLASSA wc = wtClassRecord<WNDCLASSA>(module, wtClassName);
        atom = RegisterClassA(&wc);
    }
    if (atom) {
        wtState.classRegistered = true;
        return true;
    }
    // Win32 refuses a second registration of a name; without this a second
    // open (the facade's single-buffer fallback) could never succeed.
    return wtState.classRegistered && GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The number of display elements the static-colour takeover handles: NT 3.5
// and 3.51 know only the first 21.
int wtSystemColorCountForPlatform()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version); // unchecked: a failure leaves zeros, i.e. 25
    bool oldNt = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 3 &&
                 (version.dwMinorVersion == 5 || version.dwMinorVersion == 51);
    return oldNt ? 21 : WT_MAX_SYSTEM_COLORS;
}

// The client corner from the outer window's top-left corner.
void wtStoreClientCorner(int outerX, int outerY)
{
    wtState.clientX = outerX + GetSystemMetrics(SM_CXFRAME);
    wtState.clientY =
        outerY + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - GetSystemMetrics(SM_CYBORDER);
}

// Destroys the half-open window (its WM_DESTROY runs the teardown) and fails.
int wtFailOpen()
{
    wtDestroyWindow(wtState.window);
    return 0;
}

} // namespace

void wtBuildRequest(DisplayMode mode, PIXELFORMATDESCRIPTOR *request)
{
    *request = PIXELFORMATDESCRIPTOR{};
    request->nSize = sizeof(PIXELFORMATDESCRIPTOR);
    request->nVersion = 1;
    request->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (mode & MODE_DOUBLE)
        request->dwFlags |= PFD_DOUBLEBUFFER;
    bool index = (mode & MODE_INDEX) != 0;
    request->iPixelType = index ? PFD_TYPE_COLORINDEX : PFD_TYPE_RGBA;
    request->cColorBits = index ? 8 : 24;
    request->cAlphaBits = (mode & MODE_ALPHA) ? 8 : 0;
    if (mode & MODE_ACCUM)
        request->cAccumBits = static_cast<BYTE>(request->cColorBits + request->cAlphaBits);
    if (mode & (MODE_DEPTH24 | MODE_DEPTH16))
        request->cDepthBits = (mode & MODE_DEPTH16) ? 16 : 24;
    request->cStencilBits = (mode & MODE_STENCIL) ? 4 : 0;
    request->iLayerType = PFD_MAIN_PLANE;
}

int wtRequestFormat(HDC dc, DisplayMode mode, PIXELFORMATDESCRIPTOR *descriptor)
{
    PIXELFORMATDESCRIPTOR request;
    wtBuildRequest(mode, &request);
    *descriptor = request;
    // The chooser's answer is taken as it is, even when it lacks requested properties.
    return ChoosePixelFormat(dc, &request);
}

int wtSelectPixelFormat(HDC dc, DisplayMode mode)
{
    PIXELFORMATDESCRIPTOR descriptor;
    int format = wtRequestFormat(dc, mode, &descriptor);
    if (format == 0) {
        wtReport("Selecting a pixel format failed\n");
        return 0;
    }
    if (!SetPixelFormat(dc, format, &descriptor)) {
        wtReport("SetPixelFormat failed\n");
        return 0;
    }
    wtCreatePalette(dc);
    return 1;
}

int wtOpenWindow(const void *title, BOOL wide)
{
    HINSTANCE module = GetModuleHandleA(nullptr);
    wtState.systemColorCount = wtSystemColorCountForPlatform();

    if (!wtRegisterClass(module, wide)) {
        wtReport("Failed to register window class\n");
        return 0;
    }

    RECT outer = {wtState.clientX, wtState.clientY, wtState.clientX + wtState.clientWidth,
                  wtState.clientY + wtState.clientHeight};
    // The outer size comes from the plain overlapped style: the clip bits add no frame.
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    int x = wtState.useDefaultPosition ? CW_USEDEFAULT : outer.left;
    int y = wtState.useDefaultPosition ? CW_USEDEFAULT : outer.top;
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;

    if (wide)
        wtState.window = CreateWindowExW(0, wtWideClassName(), static_cast<LPCWSTR>(title), wtWindowStyle, x, y, width,
                                         height, nullptr, nullptr, module, nullptr);
    else
        wtState.window = CreateWindowExA(0, wtClassName, static_cast<LPCSTR>(title), wtWindowStyle, x, y, width, height,
                                         nullptr, nullptr, module, nullptr);
    if (!wtState.window) {
        wtReport("create window failed\n");
        return 0;
    }

    if (wtState.useDefaultPosition) {
        RECT placed;
        if (GetWindowRect(wtState.window, &placed))
            wtStoreClientCorner(placed.left, placed.top);
    }

    wtState.dc = GetDC(wtState.window);
    if (!wtState.dc) {
        wtReport("Could not get an HDC for window 0x%08lX\n",
                 static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(wtState.window)));
        return wtFailOpen();
    }

    ShowWindow(wtState.window, SW_SHOWDEFAULT);

    if (!wtSelectPixelFormat(wtState.dc, wtState.displayMode))
        return wtFailOpen();

    wtState.glContext = wglCreateContext(wtState.dc);
    if (!wtState.glContext) {
        wtReport("wglCreateContext Failed\n");
        return wtFailOpen();
    }
    if (!wglMakeCurrent(wtState.dc, wtState.glContext)) {
        wtReport("wglMakeCurrent Failed\n");
        return wtFailOpen();
    }
    return 1;
}

void wtRun(void)
{
    if (wtState.reshapeHandler) {
        RECT client;
        // Without a window there is no size to report (and no context to draw with).
        if (GetClientRect(wtState.window, &client))
            wtState.reshapeHandler(client.right, client.bottom);
    }

    MSG msg;
    for (;;) {
        if (wtState.idleHandler) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                // 0 is the quit request; -1 (an error) has no message to dispatch.
                if (GetMessageA(&msg, nullptr, 0, 0) <= 0)
                    return;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (wtState.idleHandler) // a handler may have cleared it meanwhile
                wtState.idleHandler();
        } else {
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0)
                return;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

void wtReleaseAll(void)
{
    if (wtState.palette)
        wtReleasePalette();
    if (wtState.glContext) {
        wglMakeCurrent(wtState.dc, nullptr);
        wglDeleteContext(wtState.glContext);
    }
    if (wtState.dc)
        ReleaseDC(wtState.window, wtState.dc);

    wtState.window = nullptr;
    wtState.dc = nullptr;
    wtState.glContext = nullptr;
    wtState.palette = nullptr;

    wtState.reshapeHandler = nullptr;
    wtState.displayHandler = nullptr;
    wtState.idleHandler = nullptr;
    wtState.keyHandler = nullptr;
    wtState.mouseDownHandler = nullptr;
    wtState.mouseUpHandler = nullptr;
    wtState.mouseMoveHandler = nullptr;
}

LRESULT CALLBACK wtWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        wtReleaseAll();
        PostQuitMessage(1);
        return 0;

    case WM_MOVE:
        wtState.clientX = LOWORD(lParam);
        wtState.clientY = HIWORD(lParam);
        return 0;

    case WM_SIZE:
        wtState.clientWidth = LOWORD(lParam);
        wtState.clientHeight = HIWORD(lParam);
        if (wtState.reshapeHandler) {
            wtState.reshapeHandler(wtState.clientWidth, wtState.clientHeight);
            wtRequestRedraw(window);
        }
        return 0;

    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(wtState.window, &paint);
        if (wtState.displayHandler)
            wtState.displayHandler();
        EndPaint(wtState.window, &paint);
        return 0;
    }

    case WM_CLOSE:
        DestroyWindow(wtState.window);
        return 0;

    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        wtTranslateInput(window, message, wParam, lParam);
        return 0;

    case WM_ACTIVATE:
        if (wtPaletteOnActivate(window, wParam))
            return 1;
        break;

    case WM_SYSCOLORCHANGE:
        wtPaletteOnSysColorChange(window);
        break;

    case WM_QUERYNEWPALETTE:
        return 1;

    case WM_PALETTECHANGED:
        wtPaletteOnPaletteChanged(window, reinterpret_cast<HWND>(wParam));
        return 0;

    case WM_USER:
        wtPaletteOnDeferredRealize(window);
        return 0;

    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
