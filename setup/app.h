// The library's application object and its framework message box.
//
// The application object's only state that matters is the application title:
// the file name of the library's own module as it was loaded, without folder
// and extension. It captions the framework message boxes.
#ifndef VOSPEN_APP_H
#define VOSPEN_APP_H

#include <windows.h>

#include <string>

class VospenApp {
public:
    VospenApp() = default;
    virtual ~VospenApp() = default;
    VospenApp(const VospenApp &) = delete;
    VospenApp &operator=(const VospenApp &) = delete;

    // Records the library's module handle and sets the title from the
    // module's file name. Always succeeds; touches no file or registry.
    bool InitInstance(HMODULE module);

    // Releases the title at unload.
    void ExitInstance();

    HMODULE Module() const { return module; }
    const char *Title() const { return title.c_str(); }

private:
    HMODULE module = nullptr;
    std::string title;
};

// The one application object of the library.
VospenApp &VospenTheApp();

// The application title for a module path: the path is cut at its last ".",
// and the title is what follows the last "\", "/" or ":" of the rest.
std::string VospenTitleFromPath(const char *modulePath);

// The framework message box: no owner window, the application title as
// caption, an OK button with the exclamation-mark icon. Returns once the user
// has closed it, with the button that closed it.
int VospenMessageBox(LPCSTR text);

#endif
