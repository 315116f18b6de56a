// The X11 driver's message box (see message_box.h): its window and
// published properties, layout, drawing with the icon, and the keys and
// clicks that answer it, taken through an event filter while it is open.
#include "x11/message_box.h"

#include "x11/colormap.h"
#include "x11/driver.h"
#include "x11/event_filter.h"
#include "x11/window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinWidth = 220;

// The icons' own colours (0x00BBGGRR): they keep these whatever the
// display's element colours are.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

} // namespace

struct X11BoxFont {
    Display *display = nullptr;
    XFontStruct *font = nullptr;
};

struct X11MessageBox {
    Display *display = nullptr;
    Window window = None;
    XFontStruct *font = nullptr;
    GC gc = nullptr;
    X11BoxIcon icon = X11BoxIcon::NoIcon;
    std::vector<std::u16string> lines; // UTF-16, drawn as 2-byte characters
    int textX = 0;
    int width = 0, height = 0;
    XRectangle button{};
    unsigned long face = 0, text = 0, buttonFace = 0, buttonText = 0;
    unsigned long light = 0, shadow = 0, frame = 0;
    unsigned long red = 0, blue = 0, yellow = 0, white = 0, black = 0;
    std::vector<unsigned long> allocated; // cells of the default colormap to free
    Colormap restore = None;              // installed before the box, given back after it
    bool pressed = false;                 // the button is held down by the mouse
    bool done = false;
};

namespace {

// A line as X's 2-byte characters (fonts of one byte use the low one).
std::vector<XChar2b> x11Chars(const std::u16string &line)
{
    std::vector<XChar2b> chars;
    for (char16_t unit : line)
        chars.push_back(XChar2b{static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit & 0xFF)});
    return chars;
}

// How many characters of a line go in one request: each takes two bytes,
// and every 254 of them two more. Longer text goes in several, since the
// server refuses a request over its limit and Xlib then ends the process.
size_t x11TextPiece(Display *display)
{
    long bytes = XMaxRequestSize(display) * 4 - 64; // less the request's own fields
    return static_cast<size_t>(std::max(254L, bytes / 3));
}

// Draws one line from (x, y), in pieces that each fit in one request.
void x11DrawLine(X11MessageBox &box, int x, int y, const std::u16string &line)
{
    std::vector<XChar2b> chars = x11Chars(line);
    size_t piece = x11TextPiece(box.display);
    for (size_t at = 0; at < chars.size(); at += piece) {
        int count = static_cast<int>(std::min(piece, chars.size() - at));
        XDrawString16(box.display, box.window, box.gc, x, y, chars.data() + at, count);
        x += XTextWidth16(box.font, chars.data() + at, count);
    }
}

// The cell of `colormap` whose colour lies nearest to `wanted` (a full
// palette screen's colormap leaves nothing to allocate).
unsigned long x11NearestCell(Display *display, Colormap colormap, const XColor &wanted)
{
    int cells = std::min(256, DefaultVisual(display, DefaultScreen(display))->map_entries);
    std::vector<XColor> colors(static_cast<size_t>(std::max(cells, 1)));
    for (int i = 0; i < cells; ++i)
        colors[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
    XQueryColors(display, colormap, colors.data(), cells);
    unsigned long best = 0;
    long bestDistance = -1;
    for (int i = 0; i < cells; ++i) {
        long dr = (colors[static_cast<size_t>(i)].red >> 8) - (wanted.red >> 8);
        long dg = (colors[static_cast<size_t>(i)].green >> 8) - (wanted.green >> 8);
        long db = (colors[static_cast<size_t>(i)].blue >> 8) - (wanted.blue >> 8);
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = colors[static_cast<size_t>(i)].pixel;
            bestDistance = distance;
        }
    }
    return best;
}

// A pixel of the default colormap for a 0x00BBGGRR colour: a cell of the
// box's own when one is free, else the nearest there is.
unsigned long x11BoxColor(X11MessageBox &box, uint32_t rgb)
{
    XColor color{};
    // 8-bit components fill X's 16 bits: 0xAB becomes 0xABAB.
    color.red = static_cast<unsigned short>((rgb & 0xFF) * 257);
    color.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 257);
    color.blue = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 257);
    color.flags = DoRed | DoGreen | DoBlue;
    Colormap colormap = DefaultColormap(box.display, DefaultScreen(box.display));
    if (XAllocColor(box.display, colormap, &color)) {
        box.allocated.push_back(color.pixel);
        return color.pixel;
    }
    return x11NearestCell(box.display, colormap, color);
}

// Allocates every colour the box draws in.
void x11AllocBoxColors(X11MessageBox &box, const X11BoxColors &colors)
{
    box.face = x11BoxColor(box, colors.face);
    box.text = x11BoxColor(box, colors.text);
    box.buttonFace = x11BoxColor(box, colors.buttonFace);
    box.buttonText = x11BoxColor(box, colors.buttonText);
    box.light = x11BoxColor(box, colors.light);
    box.shadow = x11BoxColor(box, colors.shadow);
    box.frame = x11BoxColor(box, colors.frame);
    box.red = x11BoxColor(box, kRed);
    box.blue = x11BoxColor(box, kBlue);
    box.yellow = x11BoxColor(box, kYellow);
    box.white = x11BoxColor(box, kWhite);
    box.black = x11BoxColor(box, kBlack);
}

// On a palette screen without a window manager the box installs the
// default colormap, which holds its colours, as the active window's: the
// owner's palette colormap would show the box in the palette's colours.
void x11InstallBoxColors(X11MessageBox &box)
{
    Display *display = box.display;
    Colormap colormap = DefaultColormap(display, DefaultScreen(display));
    if (!x11PaletteScreen() || x11HasWindowManager())
        return;
    Colormap installed = x11InstalledColormap(display);
    if (installed == colormap)
        return;
    box.restore = installed;
    XInstallColormap(display, colormap);
    XFlush(display);
}

// Gives back the colormap the box replaced, unless it is gone meanwhile.
void x11RestoreColors(X11MessageBox &box)
{
    if (box.restore == None || x11HasWindowManager())
        return;
    X11ErrorTrap trap(box.display);
    XInstallColormap(box.display, box.restore);
    XSync(box.display, False);
    trap.failed();
}

// Stores an 8-bit text property of `type`.
void x11BoxText(Display *display, Window window, Atom property, Atom type, const std::string &text)
{
    XChangeProperty(display, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
}

// Stores one 32-bit CARDINAL.
void x11BoxCardinal(Display *display, Window window, Atom property, unsigned long value)
{
    long item = static_cast<long>(value);
    XChangeProperty(display, window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&item), 1);
}

// A filled rectangle in the current colour.
void x11Fill(X11MessageBox &box, int x, int y, int width, int height)
{
    XFillRectangle(box.display, box.window, box.gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
}

// A disc filling the icon's square.
void x11Disc(X11MessageBox &box, int x, int y, unsigned long colour)
{
    XSetForeground(box.display, box.gc, colour);
    XFillArc(box.display, box.window, box.gc, x, y, kIconSize, kIconSize, 0, 360 * 64);
}

// Paints the icon the style names in its 32 x 32 square at (x, y): a red
// disc with a white X, a blue one with a white '?' or 'i', a yellow
// triangle with a black '!'.
void x11DrawIcon(X11MessageBox &box, int x, int y)
{
    Display *display = box.display;
    switch (box.icon) {
    case X11BoxIcon::NoIcon:
        return;
    case X11BoxIcon::Hand:
        x11Disc(box, x, y, box.red);
        XSetForeground(display, box.gc, box.white);
        XSetLineAttributes(display, box.gc, 4, LineSolid, CapButt, JoinMiter);
        XDrawLine(display, box.window, box.gc, x + 10, y + 10, x + 22, y + 22);
        XDrawLine(display, box.window, box.gc, x + 22, y + 10, x + 10, y + 22);
        break;
    case X11BoxIcon::Question:
        x11Disc(box, x, y, box.blue);
        XSetForeground(display, box.gc, box.white);
        XSetLineAttributes(display, box.gc, 3, LineSolid, CapButt, JoinMiter);
        // The hook: from nine o'clock over the top round to six o'clock.
        XDrawArc(display, box.window, box.gc, x + 11, y + 6, 10, 10, 180 * 64, -270 * 64);
        x11Fill(box, x + 15, y + 16, 3, 4);
        x11Fill(box, x + 15, y + 22, 3, 3);
        break;
    case X11BoxIcon::Exclamation: {
        XPoint corners[] = {{static_cast<short>(x + 16), static_cast<short>(y + 1)},
                            {static_cast<short>(x + 31), static_cast<short>(y + 30)},
                            {static_cast<short>(x), static_cast<short>(y + 30)}};
        XSetForeground(display, box.gc, box.yellow);
        XFillPolygon(display, box.window, box.gc, corners, 3, Convex, CoordModeOrigin);
        XSetForeground(display, box.gc, box.black);
        XDrawLines(display, box.window, box.gc, corners, 3, CoordModeOrigin);
        XDrawLine(display, box.window, box.gc, x, y + 30, x + 16, y + 1);
        x11Fill(box, x + 15, y + 10, 3, 12);
        x11Fill(box, x + 15, y + 24, 3, 3);
        break;
    }
    case X11BoxIcon::Asterisk:
        x11Disc(box, x, y, box.blue);
        XSetForeground(display, box.gc, box.white);
        x11Fill(box, x + 15, y + 7, 3, 3);
        x11Fill(box, x + 15, y + 12, 3, 13);
        break;
    }
    XSetLineAttributes(display, box.gc, 0, LineSolid, CapButt, JoinMiter);
}

// Paints the icon, the text lines and the OK button (raised, or sunk while pressed).
void x11DrawBox(X11MessageBox &box)
{
    Display *display = box.display;
    x11DrawIcon(box, kMargin, kMargin);
    XSetForeground(display, box.gc, box.text);
    int lineHeight = box.font->ascent + box.font->descent;
    int y = kMargin + box.font->ascent;
    for (const std::u16string &line : box.lines) {
        x11DrawLine(box, box.textX, y, line);
        y += lineHeight;
    }
    const XRectangle &b = box.button;
    XSetForeground(display, box.gc, box.buttonFace);
    XFillRectangle(display, box.window, box.gc, b.x, b.y, b.width, b.height);
    // A raised button, sunken while pressed; the outer line marks the default.
    XSetForeground(display, box.gc, box.pressed ? box.shadow : box.light);
    XDrawLine(display, box.window, box.gc, b.x + 1, b.y + 1, b.x + b.width - 2, b.y + 1);
    XDrawLine(display, box.window, box.gc, b.x + 1, b.y + 1, b.x + 1, b.y + b.height - 2);
    XSetForeground(display, box.gc, box.pressed ? box.light : box.shadow);
    XDrawLine(display, box.window, box.gc, b.x + 1, b.y + b.height - 2, b.x + b.width - 2, b.y + b.height - 2);
    XDrawLine(display, box.window, box.gc, b.x + b.width - 2, b.y + 1, b.x + b.width - 2, b.y + b.height - 2);
    XSetForeground(display, box.gc, box.frame);
    XDrawRectangle(display, box.window, box.gc, b.x, b.y, b.width - 1, b.height - 1);
    XSetForeground(display, box.gc, box.buttonText);
    const char *label = "OK";
    int labelWidth = XTextWidth(box.font, label, 2);
    XDrawString(display, box.window, box.gc, b.x + (b.width - labelWidth) / 2,
                b.y + (b.height + box.font->ascent - box.font->descent) / 2, label, 2);
}

// True when the point (box coordinates) lies on the OK button.
bool x11InButton(const X11MessageBox &box, int x, int y)
{
    return x >= box.button.x && x < box.button.x + box.button.width && y >= box.button.y &&
           y < box.button.y + box.button.height;
}

// Handles one X event of the box; Enter, Escape, Space, a click on OK or
// the window manager's close answer it.
void x11BoxEvent(X11MessageBox &box, XEvent &event)
{
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0)
            x11DrawBox(box);
        break;
    case FocusIn:
        // The box became active: a focus change queued before it (the
        // owner's, given back after an earlier box) may have installed
        // another colormap meanwhile.
        if (event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyPointer)
            x11InstallBoxColors(box);
        break;
    case KeyPress: {
        KeySym sym = XLookupKeysym(&event.xkey, 0);
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space)
            box.done = true;
        break;
    }
    case ButtonPress:
        if (event.xbutton.button == Button1 && x11InButton(box, event.xbutton.x, event.xbutton.y)) {
            box.pressed = true;
            x11DrawBox(box);
        }
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1 && box.pressed) {
            box.pressed = false;
            x11DrawBox(box);
            if (x11InButton(box, event.xbutton.x, event.xbutton.y))
                box.done = true;
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == x11Atoms().wmProtocols &&
            static_cast<Atom>(event.xclient.data.l[0]) == x11Atoms().wmDeleteWindow)
            box.done = true;
        break;
    default:
        break;
    }
}

// Where the text starts: right of the icon, or at the margin when there is none.
int x11TextLeft(X11BoxIcon icon)
{
    return icon != X11BoxIcon::NoIcon ? kMargin + kIconSize + kMargin : kMargin;
}

// Lays the box out around its icon and text: the text starts right of the
// icon, or at the margin when there is none.
void x11LayOut(X11MessageBox &box)
{
    int textWidth = 0;
    for (const std::u16string &line : box.lines) {
        std::vector<XChar2b> chars = x11Chars(line);
        textWidth = std::max(textWidth, XTextWidth16(box.font, chars.data(), static_cast<int>(chars.size())));
    }
    bool hasIcon = box.icon != X11BoxIcon::NoIcon;
    box.textX = x11TextLeft(box.icon);
    int lineHeight = box.font->ascent + box.font->descent;
    int bodyHeight = std::max(static_cast<int>(box.lines.size()) * lineHeight, hasIcon ? kIconSize : 0);
    box.width = std::max(kMinWidth, box.textX + textWidth + kMargin);
    box.height = kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;
    box.button = XRectangle{static_cast<short>((box.width - kButtonWidth) / 2),
                            static_cast<short>(box.height - kMargin - kButtonHeight), kButtonWidth, kButtonHeight};
}

// Publishes what the box shows and the hints of a fixed-size dialog.
void x11PublishBox(X11MessageBox &box, const X11BoxSpec &spec)
{
    const std::string &captionUtf8 = spec.captionUtf8;
    Display *display = box.display;
    const X11Atoms &atoms = x11Atoms();
    x11SetTitle(x11HandleOf(box.window), captionUtf8);
    x11BoxText(display, box.window, atoms.boxCaption, atoms.utf8String, captionUtf8);
    x11BoxText(display, box.window, atoms.boxText, atoms.utf8String, spec.textUtf8);
    Window owner = spec.owner ? static_cast<Window>(x11WindowOf(spec.owner)) : None;
    x11BoxCardinal(display, box.window, atoms.boxOwner, owner);
    x11BoxCardinal(display, box.window, atoms.boxStyle, spec.style);
    if (owner != None)
        XSetTransientForHint(display, box.window, owner);
    Atom dialogType = atoms.netWmWindowTypeDialog;
    XChangeProperty(display, box.window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&dialogType), 1);
    Atom protocols[] = {atoms.wmDeleteWindow};
    XSetWMProtocols(display, box.window, protocols, 1);
    XClassHint classHint{const_cast<char *>("messagebox"), const_cast<char *>("#32770")};
    XSetClassHint(display, box.window, &classHint);
    XSizeHints *hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->min_width = hints->max_width = box.width;
    hints->min_height = hints->max_height = box.height;
    XSetWMNormalHints(display, box.window, hints);
    XFree(hints);
}

} // namespace

X11BoxFont *x11OpenBoxFont()
{
    Display *display = x11Display();
    if (!display)
        return nullptr;
    // One with Unicode's characters where the server has it, else the
    // server's fixed font (characters beyond Latin-1 stay blank).
    for (const char *name : {"-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1",
                             "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1", "fixed"})
        if (XFontStruct *font = XLoadQueryFont(display, name))
            return new X11BoxFont{display, font};
    return nullptr;
}

void x11CloseBoxFont(X11BoxFont *font)
{
    if (!font)
        return;
    XFreeFont(font->display, font->font);
    delete font;
}

int x11BoxCharWidth(const X11BoxFont *font, char16_t unit)
{
    XChar2b c{static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit & 0xFF)};
    return XTextWidth16(font->font, &c, 1);
}

X11BoxRoom x11BoxTextRoom(const X11BoxFont *font, X11BoxIcon icon, int maxWidth, int maxHeight)
{
    int lineHeight = font->font->ascent + font->font->descent;
    X11BoxRoom room;
    room.width = std::max(1, maxWidth - x11TextLeft(icon) - kMargin);
    room.lines = std::max(1, (maxHeight - (kMargin + kMargin + kButtonHeight + kMargin)) / std::max(1, lineHeight));
    return room;
}

X11MessageBox *x11OpenBox(X11BoxFont *boxFont, const X11BoxSpec &spec)
{
    if (!boxFont)
        return nullptr;
    Display *display = boxFont->display;
    auto *box = new X11MessageBox;
    box->display = display;
    box->font = boxFont->font;
    delete boxFont; // the box frees the font itself
    box->icon = spec.icon;
    box->lines = spec.lines;
    x11LayOut(*box);

    int screen = DefaultScreen(display);
    x11AllocBoxColors(*box, spec.colors);

    int centreX = DisplayWidth(display, screen) / 2, centreY = DisplayHeight(display, screen) / 2;
    if (spec.centred) {
        centreX = spec.centreX;
        centreY = spec.centreY;
    }
    // Whole on the screen, however large the box or near the edge its owner.
    int left = std::clamp(centreX - box->width / 2, 0, std::max(0, DisplayWidth(display, screen) - box->width));
    int top = std::clamp(centreY - box->height / 2, 0, std::max(0, DisplayHeight(display, screen) - box->height));
    XSetWindowAttributes attributes{};
    attributes.background_pixel = box->face;
    attributes.event_mask =
        ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask | FocusChangeMask;
    box->window = XCreateWindow(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(box->width),
                                static_cast<unsigned>(box->height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWEventMask, &attributes);
    box->gc = XCreateGC(display, box->window, 0, nullptr);
    XSetFont(display, box->gc, box->font->fid);
    x11PublishBox(*box, spec);

    x11PushEventFilter([box](XEvent &event) {
        if (event.xany.window != box->window)
            return false;
        x11BoxEvent(*box, event);
        return true;
    });
    XMapRaised(display, box->window);
    // X refuses the focus to a window that is not viewable yet.
    x11WaitViewable(display, box->window);
    x11InstallBoxColors(*box);
    if (x11HasWindowManager())
        x11RequestActivation(display, box->window, false);
    XSetInputFocus(display, box->window, RevertToParent, CurrentTime);
    XFlush(display);
    return box;
}

bool x11BoxAnswered(const X11MessageBox *box)
{
    return !box || box->done || x11ConnectionLost(); // a lost display: as if cancelled
}

void x11CloseBox(X11MessageBox *box)
{
    if (!box)
        return;
    x11PopEventFilter();
    XFreeGC(box->display, box->gc);
    XFreeFont(box->display, box->font);
    XDestroyWindow(box->display, box->window);
    if (!box->allocated.empty())
        XFreeColors(box->display, DefaultColormap(box->display, DefaultScreen(box->display)), box->allocated.data(),
                    static_cast<int>(box->allocated.size()), 0);
    x11RestoreColors(*box);
    XFlush(box->display);
    delete box;
}
