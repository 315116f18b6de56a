// Breaking a message box's text into lines (line_break.h).
#include "pure/line_break.h"

#include <algorithm>

namespace {

// The lines of one paragraph (text without line feeds) within `maxWidth`.
void pureWrap(const std::u16string &paragraph, const std::function<int(char16_t)> &width, int maxWidth,
              std::vector<std::u16string> &lines)
{
    size_t start = 0;
    do {
        size_t end = start, lastSpace = std::u16string::npos;
        int used = 0;
        // At least one character a line, however narrow the room.
        while (end < paragraph.size()) {
            int next = width(paragraph[end]);
            if (end > start && used + next > maxWidth)
                break;
            if (paragraph[end] == u' ')
                lastSpace = end;
            used += next;
            ++end;
        }
        if (end < paragraph.size() && paragraph[end] != u' ' && lastSpace != std::u16string::npos && lastSpace > start)
            end = lastSpace; // the word that does not fit starts the next line
        lines.push_back(paragraph.substr(start, end - start));
        // The spaces where the line broke are not shown.
        start = std::min(paragraph.find_first_not_of(u' ', end), paragraph.size());
    } while (start < paragraph.size());
}

} // namespace

std::vector<std::u16string> pureBreakLines(const std::u16string &text, const std::function<int(char16_t)> &width,
                                           int maxWidth)
{
    std::vector<std::u16string> paragraphs(1);
    for (char16_t c : text) {
        if (c == u'\n')
            paragraphs.emplace_back();
        else if (c != u'\r')
            paragraphs.back() += c;
    }
    // A text ending in a line feed has no empty last line to show.
    if (paragraphs.size() > 1 && paragraphs.back().empty())
        paragraphs.pop_back();
    std::vector<std::u16string> lines;
    for (const std::u16string &paragraph : paragraphs)
        pureWrap(paragraph, width, maxWidth, lines);
    return lines;
}
