// Where a message box's text breaks into lines, as Win32 breaks it: at each
// line feed, and where a line is wider than the box has room for.
#ifndef PLAT_PURE_LINE_BREAK_H
#define PLAT_PURE_LINE_BREAK_H

#include <functional>
#include <string>
#include <vector>

// The lines of `text`: a break at each "\n" ("\r\n" is one break, a final
// one makes no empty last line), and within a line wider than `maxWidth`
// after the last space that fits (the spaces there are dropped), or inside
// a word that is wider on its own. `width` gives a character's width.
std::vector<std::u16string> pureBreakLines(const std::u16string &text, const std::function<int(char16_t)> &width,
                                           int maxWidth);

#endif
