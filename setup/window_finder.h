// Finds a top-level window by the beginning of its text (its title).
#ifndef VOSPEN_WINDOW_FINDER_H
#define VOSPEN_WINDOW_FINDER_H

#include <windows.h>

#include <string>

// What one search hands to the enumeration callback, by address.
struct TitleSearch {
    HWND found = nullptr;        // the matching window, once one has matched
    std::string searchText;      // copy of the text searched for
    BOOL allowSubstring = FALSE; // also accept the text anywhere in a title
};

class WindowFinder {
public:
    WindowFinder() = default;
    virtual ~WindowFinder() = default;

    // Walks the top-level windows, top first, and stops at the first whose
    // text begins with `searchText` (letter case ignored) or, with
    // `allowSubstring`, contains it (letter case counting). True when one
    // matched; `foundWindow` holds it, or null.
    bool FindByTitle(LPCSTR searchText, BOOL allowSubstring);

    // The enumeration callback for one window: 0 ends the walk on a match.
    static BOOL CALLBACK MatchTitle(HWND window, LPARAM record);

    HWND foundWindow = nullptr; // window found by the last search, or null
};

#endif
