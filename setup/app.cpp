// The library's application object: the title from the module's file name,
// set up at load and released at unload, and the framework message box.
#include "app.h"

#include <vector>

namespace {

VospenApp s_app;

// The full path of `module` as it was loaded; empty when it cannot be read.
std::string ModulePath(HMODULE module)
{
    // GetModuleFileNameA fills the whole buffer when the path does not fit
    // (Windows XP leaves it unterminated then), so grow until it is shorter.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<char> buffer(size + 1, '\0');
        DWORD length = GetModuleFileNameA(module, buffer.data(), size);
        if (length == 0)
            return std::string();
        if (length < size)
            return std::string(buffer.data(), length);
    }
    return std::string();
}

#if !defined(_WIN32)
// On Linux nothing hands the library its module handle at load, so it asks the
// loader for the module that holds the application object. Runs after s_app
// has been constructed: objects of one file are set up in their order.
struct ModuleInit {
    ModuleInit()
    {
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&s_app), &module);
        s_app.InitInstance(module);
    }
    ~ModuleInit() { s_app.ExitInstance(); }
};
ModuleInit s_moduleInit;
#endif

} // namespace

#if defined(_WIN32)
// The loader hands the library its module handle here, after the runtime has
// constructed the application object.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        s_app.InitInstance(instance);
    else if (reason == DLL_PROCESS_DETACH)
        s_app.ExitInstance();
    return TRUE;
}
#endif

bool VospenApp::InitInstance(HMODULE moduleHandle)
{
    module = moduleHandle;
    title = VospenTitleFromPath(ModulePath(moduleHandle).c_str());
    return true;
}

void VospenApp::ExitInstance()
{
    title.clear();
    title.shrink_to_fit();
}

VospenApp &VospenTheApp()
{
    return s_app;
}

std::string VospenTitleFromPath(const char *modulePath)
{
    std::string path = modulePath ? modulePath : "";
    if (size_t dot = path.rfind('.'); dot != std::string::npos)
        path.resize(dot);
    size_t separator = path.find_last_of("\\/:");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

int VospenMessageBox(LPCSTR text)
{
    return MessageBoxA(nullptr, text, s_app.Title(), MB_OK | MB_ICONEXCLAMATION);
}
