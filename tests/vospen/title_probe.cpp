// A stand-in library with Vospen's application object, whose export shows
// what the object took from the library's file name. Built only for tests.
#include "app.h"

#include <cstring>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// Copies the application title into the buffer at argument 4 (argument 5
// bytes); answers the title's length.
PROBE_EXPORT LONG WINAPI ProbeTitle(HWND, LPARAM, LPARAM, LPARAM buffer, LPARAM size)
{
    const char *title = VospenTheApp().Title();
    if (buffer && size > 0) {
        std::strncpy(reinterpret_cast<char *>(buffer), title, static_cast<size_t>(size) - 1);
        reinterpret_cast<char *>(buffer)[size - 1] = '\0';
    }
    return static_cast<LONG>(std::strlen(title));
}
