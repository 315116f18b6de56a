// Window finder: one walk over the top-level windows per search.
#include "window_finder.h"

#include <cstring>

namespace {

// Only the first 49 characters of a window's text take part in a match.
constexpr int kTitleBufferSize = 50;

// Characters of `text` counted as the runtime counts them: a lead byte of the
// ANSI code page and its trail byte make one character.
size_t CharacterCount(const char *text)
{
    size_t count = 0;
    for (const char *p = text; *p; p = CharNextA(p))
        ++count;
    return count;
}

// A to Z equal to a to z, as the runtime compares in its ordinary locale,
// whatever locale the host program has chosen.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `title` begins with the first `count` characters of `prefix`,
// letter case ignored. The two bytes of a double-byte character compare as
// they are; a title that ends first is a mismatch.
bool StartsWithIgnoringCase(const char *title, const char *prefix, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const char *next = CharNextA(prefix);
        if (next - prefix == 1) {
            if (FoldCase(*title) != FoldCase(*prefix))
                return false;
        } else if (std::strncmp(title, prefix, static_cast<size_t>(next - prefix)) != 0) {
            return false;
        }
        title += next - prefix;
        prefix = next;
    }
    return true;
}

} // namespace

bool WindowFinder::FindByTitle(LPCSTR searchText, BOOL allowSubstring)
{
    TitleSearch search;
    search.found = nullptr;
    search.searchText = searchText ? searchText : "";
    search.allowSubstring = allowSubstring;
    EnumWindows(&WindowFinder::MatchTitle, reinterpret_cast<LPARAM>(&search));
    foundWindow = search.found;
    return foundWindow != nullptr;
}

BOOL CALLBACK WindowFinder::MatchTitle(HWND window, LPARAM record)
{
    TitleSearch &search = *reinterpret_cast<TitleSearch *>(record);
    char title[kTitleBufferSize] = {};
    if (GetWindowTextA(window, title, kTitleBufferSize) == 0)
        return TRUE;

    const char *text = search.searchText.c_str();
    bool matches = StartsWithIgnoringCase(title, text, CharacterCount(text)) ||
                   (search.allowSubstring && std::strstr(title, text) != nullptr);
    if (!matches)
        return TRUE;
    search.found = window;
    return FALSE;
}
