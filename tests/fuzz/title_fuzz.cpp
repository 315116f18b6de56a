// Fuzz target: the library's title rule, module path to title. The input,
// up to its first NUL, is the path. The title must hold no separator ("\",
// "/", ":"), and the path must be what lies before it (nothing, or a text
// ending in a separator), the title, and what the rule cut off (from the
// path's last "." on; nothing without one). The title given back as the file
// name of a library in any folder gives the same title again.
#include "fuzz_support.h"

#include "app.h"

#include <cstring>

namespace {

const char kSeparators[] = "\\/:";

// True when `text` ends in one of the separators.
bool fuzzEndsInSeparator(const std::string &text)
{
    return !text.empty() && std::strchr(kSeparators, text.back()) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string path = input.substr(0, input.find('\0'));
    const std::string title = VospenTitleFromPath(input.c_str());

    FUZZ_CHECK_MSG(title.find_first_of(kSeparators) == std::string::npos, title);
    // path = before + title + cut: the cut from the last "." on (nothing
    // without one), before it nothing or a text ending in a separator.
    const size_t lastDot = path.rfind('.');
    const size_t cutAt = lastDot == std::string::npos ? path.size() : lastDot;
    const bool explained = title.size() <= cutAt && path.compare(cutAt - title.size(), title.size(), title) == 0 &&
                           (cutAt == title.size() || fuzzEndsInSeparator(path.substr(0, cutAt - title.size())));
    FUZZ_CHECK_MSG(explained, "path \"" + path + "\" gave \"" + title + "\"");

    for (const char *folder : {"C:\\Program Files\\Kestrune\\", "/usr/lib/vospen/", "A:", ""}) {
        const std::string library = std::string(folder) + title + ".dll";
        FUZZ_CHECK_MSG(VospenTitleFromPath(library.c_str()) == title, library);
    }
    return 0;
}
