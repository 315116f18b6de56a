// A program for the +file trace test: makes each file, folder and module
// call of the layer, some succeeding and some failing, on the root that
// W32_ROOT names, and prints the name of every call it makes, one a line,
// in order, on standard output.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Notes one call as made.
void made(const char *name)
{
    std::printf("%s\n", name);
}

// The calls on files and folders.
void fileCalls()
{
    made("CreateDirectoryA");
    CreateDirectoryA("C:\\Data", nullptr);
    made("CreateDirectoryA");
    CreateDirectoryA("C:\\Missing\\Child", nullptr); // fails: no parent
    made("CreateFileA");
    HANDLE file = CreateFileA("C:\\Data\\Caf\xE9 \x80.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    made("WriteFile");
    WriteFile(file, "twelve bytes", 12, &done, nullptr);
    made("CloseHandle");
    CloseHandle(file);
    made("CreateFileA");
    file = CreateFileA("c:\\data\\CAF\xC9 \x80.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char buffer[32];
    made("ReadFile");
    ReadFile(file, buffer, sizeof buffer, &done, nullptr);
    made("CloseHandle");
    CloseHandle(file);
    made("CloseHandle");
    CloseHandle(file); // fails: closed already
    made("CreateFileA");
    CreateFileA("C:\\Data\\missing.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    made("GetFileAttributesA");
    GetFileAttributesA("C:\\Data");
    made("SetFileAttributesA");
    SetFileAttributesA("C:\\Data\\Caf\xE9 \x80.txt", FILE_ATTRIBUTE_READONLY);
    made("SetFileAttributesA");
    SetFileAttributesA("C:\\Data\\Caf\xE9 \x80.txt", FILE_ATTRIBUTE_NORMAL);
    made("CopyFileA");
    CopyFileA("C:\\Data\\Caf\xE9 \x80.txt", "C:\\Data\\Copy of the caf\xE9.txt", FALSE);
    made("GetShortPathNameA");
    GetShortPathNameA("C:\\Data\\Copy of the caf\xE9.txt", buffer, sizeof buffer);
    WIN32_FIND_DATAA found;
    made("FindFirstFileA");
    HANDLE find = FindFirstFileA("C:\\Data\\*.txt", &found);
    do
        made("FindNextFileA");
    while (FindNextFileA(find, &found));
    made("FindClose");
    FindClose(find);
    made("DeleteFileA");
    DeleteFileA("C:\\Data\\Copy of the caf\xE9.txt");
    made("DeleteFileA");
    DeleteFileA("C:\\Data\\missing.txt"); // fails: not there
    made("GetSystemDirectoryA");
    GetSystemDirectoryA(buffer, sizeof buffer);
}

// The calls on modules.
void moduleCalls()
{
    made("GetModuleHandleA");
    GetModuleHandleA(nullptr);
    made("GetModuleHandleExA");
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&fileCalls), &self);
    char path[4096];
    made("GetModuleFileNameA");
    GetModuleFileNameA(self, path, sizeof path);
    made("LoadLibraryA");
    HMODULE library = LoadLibraryA("libm.so.6");
    made("GetProcAddress");
    GetProcAddress(library, "cos");
    made("GetProcAddress");
    GetProcAddress(library, "no_such_export"); // fails
    made("FreeLibrary");
    FreeLibrary(library);
    made("LoadLibraryA");
    LoadLibraryA("no-such-library.so"); // fails
}

} // namespace

int main()
{
    fileCalls();
    moduleCalls();
    std::fflush(stdout);
    return 0;
}
