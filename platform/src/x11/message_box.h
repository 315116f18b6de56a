// The X11 driver's message box: a dialog window with the caption as its
// title, an icon, the text and an OK button, answered by keys or the mouse.
// It knows nothing of Win32's rules: the Win32 tier decides what it shows,
// where, the lines its text breaks into, and runs the modal loop while it
// is open (win32/message_box.cpp).
//
// What the box shows is published on its window for outside readers (the
// test answerer, accessibility tools), in the one text model of the display:
//   W32_MESSAGEBOX_CAPTION, W32_MESSAGEBOX_TEXT  UTF8_STRING, as given
//   W32_MESSAGEBOX_OWNER                         CARDINAL, the owner's window
//                                                id (0: none)
//   W32_MESSAGEBOX_STYLE                         CARDINAL, the MessageBoxA style
// The title (_NET_WM_NAME) is that same UTF-8; WM_NAME its Latin-1 form.
#ifndef PLAT_X11_MESSAGE_BOX_H
#define PLAT_X11_MESSAGE_BOX_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

enum class X11BoxIcon { NoIcon, Hand, Question, Exclamation, Asterisk };

// The colours a box is drawn in, each 0x00BBGGRR. The Win32 tier picks
// them from the display's element colours.
struct X11BoxColors {
    uint32_t face = 0xC0C0C0;       // the box's background
    uint32_t text = 0x000000;       // its text
    uint32_t buttonFace = 0xC0C0C0; // the OK button
    uint32_t buttonText = 0x000000; // its label
    uint32_t light = 0xFFFFFF;      // the button's lit edge
    uint32_t shadow = 0x808080;     // its shaded edge
    uint32_t frame = 0x000000;      // the default button's outline
};

struct X11BoxSpec {
    std::string captionUtf8;           // the display's text: the Win32 tier converts
    std::string textUtf8;              // published as given
    std::vector<std::u16string> lines; // what is drawn, one line each
    X11BoxIcon icon = X11BoxIcon::NoIcon;
    UINT style = 0;       // published only
    HWND owner = nullptr; // transient for this window; null: none
    bool centred = false; // centre on (centreX, centreY), else on the screen
    int centreX = 0, centreY = 0;
    X11BoxColors colors;
};

struct X11MessageBox;

// The font a box draws its text with, opened before the box so that the
// text can be broken to the room the box has. Null when X refuses.
struct X11BoxFont;
X11BoxFont *x11OpenBoxFont();
void x11CloseBoxFont(X11BoxFont *font);

// How wide `unit` is drawn, in pixels.
int x11BoxCharWidth(const X11BoxFont *font, char16_t unit);

// The room for text in a box with `icon` whose outside is at most
// `maxWidth` x `maxHeight` pixels: the widest line, and how many lines.
struct X11BoxRoom {
    int width = 0;
    int lines = 0;
};
X11BoxRoom x11BoxTextRoom(const X11BoxFont *font, X11BoxIcon icon, int maxWidth, int maxHeight);

// Creates and maps the box with `font` (the box's from then on), gives it the
// keyboard focus and starts taking its X events ahead of the layer's reader.
// Its colours come from the default colormap (the nearest cells when it is
// full); on a palette screen without a window manager that colormap is
// installed while the box is open. Null when X refuses.
X11MessageBox *x11OpenBox(X11BoxFont *font, const X11BoxSpec &spec);

// True once the user has answered the box (a key, OK, the window manager's
// close).
bool x11BoxAnswered(const X11MessageBox *box);

// Stops taking its events, destroys the box and frees its colours; gives
// back the colormap that was installed before it.
void x11CloseBox(X11MessageBox *box);

#endif
