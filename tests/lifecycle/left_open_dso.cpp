// A library with its own hidden copy of the layer that opens a file and a
// listing, and loads a library, and returns without closing or freeing them,
// for a host that unloads it.
#include <windows.h>

// Creates `file` and starts a listing of `pattern`, and leaves both open;
// how many of the two opened.
extern "C" __attribute__((visibility("default"))) int leftopenFiles(const char *file, const char *pattern)
{
    HANDLE handle = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA(pattern, &found);
    return (handle != INVALID_HANDLE_VALUE) + (listing != INVALID_HANDLE_VALUE);
}

// Loads `library` twice and frees it once; true when both loads succeeded.
extern "C" __attribute__((visibility("default"))) int leftopenLibrary(const char *library)
{
    HMODULE first = LoadLibraryA(library);
    HMODULE second = LoadLibraryA(library);
    return first && second == first && FreeLibrary(second);
}
