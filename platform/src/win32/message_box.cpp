// MessageBoxA: Win32's rules of a message box over the X11 driver's box
// (x11/message_box.h). The box has one OK button whatever the style asks
// for, shows the style's icon, and is modal: its loop goes on dispatching
// the thread's messages, except the input of the owner, which Win32
// disables while the box is open. Without a display the box goes to
// standard error and is answered at once.
#include "win32/window_record.h"

#include "api_guard.h"
#include "diagnostic.h"
#include "pure/line_break.h"
#include "pure/text.h"
#include "trace.h"
#include "win32/handle.h"
#include "x11/message_box.h"
#include "x11/window.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The icon a style names; none for MB_USERICON and the values Win32 leaves unnamed.
X11BoxIcon win32BoxIcon(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return X11BoxIcon::Hand;
    case MB_ICONQUESTION:
        return X11BoxIcon::Question;
    case MB_ICONEXCLAMATION:
        return X11BoxIcon::Exclamation;
    case MB_ICONASTERISK:
        return X11BoxIcon::Asterisk;
    default:
        return X11BoxIcon::NoIcon;
    }
}

// A display element's colour as the driver takes it (0x00BBGGRR, as COLORREF).
uint32_t win32ElementColor(int element)
{
    return static_cast<uint32_t>(GetSysColor(element)) & 0xFFFFFF;
}

// The colours of a dialog as Win32 draws one: its face and text, and a
// push button in the button elements' colours, outlined by the window
// frame's colour as the default button.
X11BoxColors win32BoxColors()
{
    X11BoxColors colors;
    colors.face = win32ElementColor(COLOR_BTNFACE); // the three-dimensional face
    colors.text = win32ElementColor(COLOR_WINDOWTEXT);
    colors.buttonFace = win32ElementColor(COLOR_BTNFACE);
    colors.buttonText = win32ElementColor(COLOR_BTNTEXT);
    colors.light = win32ElementColor(COLOR_BTNHIGHLIGHT);
    colors.shadow = win32ElementColor(COLOR_BTNSHADOW);
    colors.frame = win32ElementColor(COLOR_WINDOWFRAME);
    return colors;
}

// True for keyboard and mouse messages: the owner is disabled while the
// box is open, as on Win32, so its input is dropped.
bool win32IsInput(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_SYSCHAR) || (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK);
}

// The lines the box shows. Win32 keeps a box on the screen: a line wider
// than the room wraps (at a space, or inside a word too long on its own),
// and what falls below the screen is cut. The box takes at most three
// quarters of the screen's width, as a dialog that still shows what is
// behind it.
std::vector<std::u16string> win32BoxLines(const X11BoxFont *font, X11BoxIcon icon, const std::string &textUtf8)
{
    int screenWidth = 0, screenHeight = 0;
    x11ScreenSize(screenWidth, screenHeight);
    X11BoxRoom room = x11BoxTextRoom(font, icon, screenWidth * 3 / 4, screenHeight);
    std::vector<std::u16string> lines = pureBreakLines(
        pureUtf8ToUtf16(textUtf8), [font](char16_t unit) { return x11BoxCharWidth(font, unit); }, room.width);
    if (lines.size() > static_cast<size_t>(room.lines))
        lines.resize(static_cast<size_t>(room.lines));
    return lines;
}

// Shows the box and runs its modal loop until the user answers it. The quit
// request stays queued for the program's own loop.
int win32RunBox(X11BoxSpec &spec)
{
    X11BoxFont *font = x11OpenBoxFont();
    X11MessageBox *box = nullptr;
    if (font) {
        spec.lines = win32BoxLines(font, spec.icon, spec.textUtf8);
        box = x11OpenBox(font, spec);
    }
    if (!box) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    while (!x11BoxAnswered(box)) {
        MSG msg;
        while (!x11BoxAnswered(box) && win32PeekNoQuit(&msg)) {
            if (spec.owner && msg.hwnd == spec.owner && win32IsInput(msg.message))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!x11BoxAnswered(box))
            win32WaitForWork();
    }
    x11CloseBox(box);
    return IDOK;
}

// MessageBoxA without its trace.
int win32MessageBox(PlatApiCall &call, HWND owner, const std::string &text, const std::string &caption, UINT style)
{
    if (call.fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0; // no box is shown
    }
    if (!x11Available()) {
        platPrintDiagnostic("%s: %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
    // Win32 shows no box for an owner that is not a window (a stale or
    // garbage handle): it fails at once. Another program's window will do.
    if (owner && win32ClassifyWindow(owner) == Win32HandleKind::Invalid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    X11BoxSpec spec;
    // Win32 hands the text over in the ANSI code page; the display reads UTF-8.
    spec.captionUtf8 = pureAnsiToUtf8(caption);
    spec.textUtf8 = pureAnsiToUtf8(text);
    spec.icon = win32BoxIcon(style);
    spec.style = style;
    spec.owner = owner;
    spec.colors = win32BoxColors();
    // Centred over an owner of ours; over the screen otherwise.
    if (Win32Window *record = win32FindWindow(owner)) {
        spec.centred = true;
        spec.centreX = record->clientX + record->clientWidth / 2;
        spec.centreY = record->clientY + record->clientHeight / 2;
    }
    // The window with the focus gets it back when the box goes, as on Win32.
    HWND restore = owner ? owner : win32FocusWindow();
    int result = win32RunBox(spec);
    if (Win32Window *record = win32FindWindow(restore))
        if (record->visible && !record->minimized)
            SetFocus(restore);
    return result;
}

} // namespace

extern "C" int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    PlatApiCall call("MessageBoxA");
    std::string captionText = caption ? caption : "Error";
    std::string bodyText = text ? text : "";
    int result = win32MessageBox(call, owner, bodyText, captionText, style);
    PLAT_TRACE(PLAT_TRACE_WIN, "MessageBoxA(%p, %s, %s, 0x%x) = %d", static_cast<void *>(owner),
               platTraceText(text).c_str(), platTraceText(caption).c_str(), style, result);
    return result;
}
