// Text through the A functions: the ANSI code page is Windows-1252. Its
// bytes 0x80 to 0xFF, the five it leaves undefined among them, keep their
// value through window titles, registry key and value names and file names,
// UTF-16 reaches the A functions as those bytes (`?` for characters the
// code page lacks), and names that differ in case alone, beyond ASCII too,
// name one key or one file.
#include "conformance.h"

#include "textprobe/high_bytes.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace {

// The UTF-16 code unit of a Windows-1252 byte: from 0xA0 up, byte and code
// point are one.
WCHAR unicodeOf(unsigned char byte)
{
    return static_cast<WCHAR>(byte >= 0x80 && byte < 0xA0 ? kHighByteCodePoints[byte - 0x80] : byte);
}

// Every byte above ASCII.
std::vector<unsigned char> highBytes()
{
    std::vector<unsigned char> bytes;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte)
        bytes.push_back(static_cast<unsigned char>(byte));
    return bytes;
}

// Bytes as hex digits, for messages that show what came back.
std::string hex(const std::string &bytes)
{
    std::string out;
    char digits[4];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", c);
        out += digits;
    }
    return out;
}

// Letters whose bytes differ in case only, lower case first: the probe's
// pairs and more.
const unsigned char kLetterPairs[][2] = {
    {0x9A, 0x8A}, // s and S with caron
    {0x9C, 0x8C}, // oe ligature
    {0x9E, 0x8E}, // z and Z with caron
    {0xFF, 0x9F}, // y with diaeresis
    {0xE0, 0xC0}, // a with grave
    {0xE9, 0xC9}, // e with acute
    {0xF6, 0xD6}, // o with diaeresis
    {0xFE, 0xDE}, // thorn
};

// Bytes that a fold by bit 0x20, or one that drops accents, would wrongly make one.
const unsigned char kDistinctPairs[][2] = {
    {0xF7, 0xD7}, // division and multiplication signs
    {0xFF, 0xDF}, // y with diaeresis and sharp s
    {0x8A, 'S'},  // S with caron and S
    {0x83, 'F'},  // f with hook and F
};

// A pair's two samples, lower case (or first) first.
std::string firstOf(const unsigned char (&pair)[2])
{
    return textSample(pair[0]);
}
std::string secondOf(const unsigned char (&pair)[2])
{
    return textSample(pair[1]);
}

TEST(AnsiCharNext, StepsOneByteInASingleByteCodePage)
{
    const char text[] = "a\x80\x9f";
    EXPECT_EQ(CharNextA(text), text + 1);
    EXPECT_EQ(CharNextA(text + 1), text + 2);
    EXPECT_EQ(CharNextA(text + 3), text + 3) << "the terminator is not passed";
}

// A window class of its own for the title cases, registered once.
const char *titleClass()
{
    EXPECT_TRUE(testcommon::registerTestClass("ConformanceText", DefWindowProcA));
    return "ConformanceText";
}

// The title as GetWindowTextA gives it.
std::string titleOf(HWND window)
{
    char text[64] = {};
    int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, static_cast<size_t>(std::max(length, 0)));
}

// The title as the window answers WM_GETTEXT.
std::string sentTitleOf(HWND window)
{
    char text[64] = {};
    LRESULT length = SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return std::string(text, static_cast<size_t>(std::max<LRESULT>(length, 0)));
}

// A hidden window titled `title` through CreateWindowExW.
HWND createWide(const std::vector<WCHAR> &title)
{
    std::vector<WCHAR> wide(title);
    wide.push_back(0);
    const char *name = titleClass();
    std::vector<WCHAR> className(name, name + std::char_traits<char>::length(name) + 1);
    return CreateWindowExW(0, className.data(), wide.data(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

TEST(WindowTitle, EveryHighByteComesBackFromGetWindowTextAndWmGetText)
{
    for (unsigned char byte : highBytes()) {
        SCOPED_TRACE("byte " + hex(std::string(1, static_cast<char>(byte))));
        HWND window = CreateWindowExA(0, titleClass(), textSample(byte).c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr) << "error " << GetLastError();
        EXPECT_EQ(hex(titleOf(window)), hex(textSample(byte)));
        EXPECT_EQ(hex(sentTitleOf(window)), hex(textSample(byte)));
        EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 3);
        DestroyWindow(window);
    }
}

TEST(WindowTitle, AUtf16TitleReadsBackAsTheCodePagesBytes)
{
    for (unsigned char byte : highBytes()) {
        SCOPED_TRACE("byte " + hex(std::string(1, static_cast<char>(byte))));
        HWND window = createWide({'A', unicodeOf(byte), 'B'});
        ASSERT_NE(window, nullptr) << "error " << GetLastError();
        EXPECT_EQ(hex(titleOf(window)), hex(textSample(byte)));
        DestroyWindow(window);
    }
}

TEST(WindowTitle, CharactersTheCodePageLacksReadBackAsQuestionMarks)
{
    // CJK, kana, Cyrillic and Greek: the code page has not even a close
    // letter for them. (For some others Win32 gives a close one, as A for
    // A with macron, 8 for infinity; our layer gives '?' there too.)
    const WCHAR lacking[] = {0x4E2D, 0x3042, 0x0416, 0x0391};
    for (WCHAR character : lacking) {
        SCOPED_TRACE("U+" + hex(std::string{static_cast<char>(character >> 8), static_cast<char>(character & 0xFF)}));
        HWND window = createWide({'A', character, 'B'});
        ASSERT_NE(window, nullptr) << "error " << GetLastError();
        EXPECT_EQ(titleOf(window), "A?B");
        DestroyWindow(window);
    }
}

// The names of `parent`'s subkeys, or of its values, as the A calls list them.
std::set<std::string> enumeratedNames(HKEY parent, bool values)
{
    std::set<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD size = sizeof name;
        LONG result = values ? RegEnumValueA(parent, index, name, &size, nullptr, nullptr, nullptr, nullptr)
                             : RegEnumKeyExA(parent, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            EXPECT_EQ(result, ERROR_NO_MORE_ITEMS);
            return names;
        }
        names.insert(std::string(name, size));
    }
}

// Hex of every name in `names`, one set, so a failure shows the bytes.
std::set<std::string> hexOf(const std::set<std::string> &names)
{
    std::set<std::string> out;
    for (const std::string &name : names)
        out.insert(hex(name));
    return out;
}

TEST(RegistryNames, KeyAndValueNamesAndDataKeepEveryHighByte)
{
    conformance::ScratchKey scratch;
    ASSERT_NE(scratch.key(), nullptr);
    std::set<std::string> keys, values;
    for (unsigned char byte : highBytes()) {
        SCOPED_TRACE("byte " + hex(std::string(1, static_cast<char>(byte))));
        std::string name = textSampleName(byte);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(scratch.key(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        keys.insert(name);

        std::string valueName = "V" + name;
        std::string data = std::string("D") + static_cast<char>(byte);
        ASSERT_EQ(RegSetValueExA(scratch.key(), valueName.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE *>(data.c_str()), static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
        values.insert(valueName);
        char read[16] = {};
        DWORD size = sizeof read, type = 0;
        ASSERT_EQ(
            RegQueryValueExA(scratch.key(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(read), &size),
            ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(hex(std::string(read, size)), hex(data + '\0'));
    }
    EXPECT_EQ(hexOf(enumeratedNames(scratch.key(), false)), hexOf(keys));
    EXPECT_EQ(hexOf(enumeratedNames(scratch.key(), true)), hexOf(values));
}

// True when `name` opens below `parent`.
bool keyOpens(HKEY parent, const std::string &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(RegistryNames, NamesThatDifferInCaseAloneNameOneKey)
{
    conformance::ScratchKey scratch;
    ASSERT_NE(scratch.key(), nullptr);
    for (const auto &pair : kLetterPairs) {
        std::string lower = firstOf(pair), upper = secondOf(pair);
        SCOPED_TRACE(hex(lower) + " and " + hex(upper));
        HKEY key = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(
            RegCreateKeyExA(scratch.key(), lower.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
        EXPECT_TRUE(keyOpens(scratch.key(), upper));
        ASSERT_EQ(
            RegCreateKeyExA(scratch.key(), upper.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    }
    // One key per pair, listed as it was made.
    std::set<std::string> made;
    for (const auto &pair : kLetterPairs)
        made.insert(firstOf(pair));
    EXPECT_EQ(hexOf(enumeratedNames(scratch.key(), false)), hexOf(made));
}

TEST(RegistryNames, NamesThatDifferBeyondCaseNameTwoKeys)
{
    conformance::ScratchKey scratch;
    ASSERT_NE(scratch.key(), nullptr);
    for (const auto &pair : kDistinctPairs) {
        std::string first = firstOf(pair), second = secondOf(pair);
        SCOPED_TRACE(hex(first) + " and " + hex(second));
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(scratch.key(), first.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        EXPECT_FALSE(keyOpens(scratch.key(), second));
        EXPECT_EQ(RegDeleteKeyA(scratch.key(), first.c_str()), ERROR_SUCCESS);
    }
}

// Makes the file `path` anew; false with the last error when it cannot.
bool createNewFile(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// True when `path` names a file or folder.
bool exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The name FindFirstFileA gives for `pattern`'s first match; empty when none.
std::string foundName(const std::string &pattern)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    FindClose(search);
    return found.cFileName;
}

// The names in `folder`, "." and ".." left out.
std::set<std::string> listedNames(const conformance::ScratchFolder &folder)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder / "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.insert(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

TEST(FileNames, EveryHighByteComesBackFromFindFirstFileAndTheListing)
{
    conformance::ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::set<std::string> made;
    for (unsigned char byte : highBytes()) {
        SCOPED_TRACE("byte " + hex(std::string(1, static_cast<char>(byte))));
        std::string name = textSampleName(byte) + ".txt";
        ASSERT_TRUE(createNewFile(folder / name)) << "error " << GetLastError();
        made.insert(name);
        EXPECT_EQ(hex(foundName(folder / name)), hex(name));
    }
    EXPECT_EQ(hexOf(listedNames(folder)), hexOf(made));
}

TEST(FileNames, NamesThatDifferInCaseAloneNameOneFile)
{
    conformance::ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::set<std::string> made;
    for (const auto &pair : kLetterPairs) {
        std::string lower = firstOf(pair) + ".txt", upper = secondOf(pair) + ".txt";
        SCOPED_TRACE(hex(lower) + " and " + hex(upper));
        ASSERT_TRUE(createNewFile(folder / lower)) << "error " << GetLastError();
        made.insert(lower);
        EXPECT_TRUE(exists(folder / upper));
        EXPECT_EQ(hex(foundName(folder / upper)), hex(lower)) << "found as it was made";
        SetLastError(0);
        EXPECT_FALSE(createNewFile(folder / upper));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    }
    EXPECT_EQ(hexOf(listedNames(folder)), hexOf(made));
}

TEST(FileNames, NamesThatDifferBeyondCaseNameTwoFiles)
{
    conformance::ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    for (const auto &pair : kDistinctPairs) {
        std::string first = "d" + firstOf(pair) + ".txt", second = "d" + secondOf(pair) + ".txt";
        SCOPED_TRACE(hex(first) + " and " + hex(second));
        ASSERT_TRUE(createNewFile(folder / first)) << "error " << GetLastError();
        EXPECT_FALSE(exists(folder / second));
        EXPECT_TRUE(createNewFile(folder / second)) << "error " << GetLastError();
    }
}

} // namespace
