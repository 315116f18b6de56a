// File and module names through the layer's text model, on real files of a
// temporary root: an ANSI name (Windows-1252) is its UTF-8 form on the host;
// names equal but for letter case beyond ASCII are one host file; listings
// come in the order of the folded names; a host name that Windows-1252
// cannot hold is listed with '?' where it cannot, and is reached by its
// short name alone, never by a name of another file. How such names round
// trip through the calls is a case of tests/conformance/file_test.cpp.
#include <windows.h>
#include <w32test.h>

#include "common/files.h"
#include "common/temp_root.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh layer root per test, with drive C made.
class FileTextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(GetFileAttributesA("C:\\"), INVALID_FILE_ATTRIBUTES); }

    // The host folder below drive C's ("Data" -> <root>/drive_c/Data).
    fs::path host(const std::string &below) const { return fs::path(root.path()) / "drive_c" / below; }

    // The names in a host folder, as the host has them.
    std::set<std::string> hostNames(const std::string &below) const
    {
        std::set<std::string> names;
        for (const auto &entry : fs::directory_iterator(host(below)))
            names.insert(entry.path().filename().string());
        return names;
    }

    testcommon::TempRoot root;
};

// A listing's entries: long name and short name (empty when none).
struct Entry {
    std::string name, alternate;
};

// Every entry of a listing of `pattern` but "." and "..", in order.
std::vector<Entry> listing(const std::string &pattern)
{
    std::vector<Entry> entries;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do
        if (std::string(data.cFileName) != "." && std::string(data.cFileName) != "..")
            entries.push_back(Entry{data.cFileName, data.cAlternateFileName});
    while (FindNextFileA(find, &data));
    FindClose(find);
    return entries;
}

// Makes (or empties) a file through the layer and writes `content` into it.
bool writeFile(const std::string &path, const std::string &content, DWORD creation = CREATE_ALWAYS)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, creation, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return ok;
}

// A file's content read through the layer, or "<fails: error>".
std::string readFile(const std::string &path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<fails: " + std::to_string(GetLastError()) + ">";
    char buffer[256];
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}

struct HighByte {
    unsigned char ansi;
    const char *utf8;
};

// Every byte where Windows-1252 differs from Latin-1; the undefined five
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for their C1 controls, as on Windows.
constexpr HighByte kHighBytes[] = {
    {0x80, "\xE2\x82\xAC"}, {0x81, "\xC2\x81"},     {0x82, "\xE2\x80\x9A"}, {0x83, "\xC6\x92"},
    {0x84, "\xE2\x80\x9E"}, {0x85, "\xE2\x80\xA6"}, {0x86, "\xE2\x80\xA0"}, {0x87, "\xE2\x80\xA1"},
    {0x88, "\xCB\x86"},     {0x89, "\xE2\x80\xB0"}, {0x8A, "\xC5\xA0"},     {0x8B, "\xE2\x80\xB9"},
    {0x8C, "\xC5\x92"},     {0x8D, "\xC2\x8D"},     {0x8E, "\xC5\xBD"},     {0x8F, "\xC2\x8F"},
    {0x90, "\xC2\x90"},     {0x91, "\xE2\x80\x98"}, {0x92, "\xE2\x80\x99"}, {0x93, "\xE2\x80\x9C"},
    {0x94, "\xE2\x80\x9D"}, {0x95, "\xE2\x80\xA2"}, {0x96, "\xE2\x80\x93"}, {0x97, "\xE2\x80\x94"},
    {0x98, "\xCB\x9C"},     {0x99, "\xE2\x84\xA2"}, {0x9A, "\xC5\xA1"},     {0x9B, "\xE2\x80\xBA"},
    {0x9C, "\xC5\x93"},     {0x9D, "\xC2\x9D"},     {0x9E, "\xC5\xBE"},     {0x9F, "\xC5\xB8"},
};

TEST_F(FileTextTest, AnsiNamesAreTheirUtf8FormOnTheHost)
{
    for (const HighByte &row : kHighBytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", row.ansi);
        SCOPED_TRACE(std::string("byte 0x") + hex);
        const std::string folder = std::string("Row") + hex;
        const std::string name = std::string("A") + static_cast<char>(row.ansi) + "B.txt";
        const std::string path = "C:\\" + folder + "\\" + name;
        ASSERT_TRUE(CreateDirectoryA(("C:\\" + folder).c_str(), nullptr));
        ASSERT_TRUE(writeFile(path, hex, CREATE_NEW));
        EXPECT_EQ(hostNames(folder), std::set<std::string>{std::string("A") + row.utf8 + "B.txt"});
        EXPECT_EQ(testcommon::readHostFile(host(folder) / (std::string("A") + row.utf8 + "B.txt")), hex);
        EXPECT_TRUE(DeleteFileA(path.c_str()));
        EXPECT_TRUE(hostNames(folder).empty());
    }
}

TEST_F(FileTextTest, NamesEqualButForLetterCaseAreOneHostFile)
{
    // Upper- and lower-case pairs of Windows-1252, beyond ASCII.
    const struct {
        const char *made, *asked, *host;
    } pairs[] = {
        {"\x8A.txt", "\x9A.txt", "\xC5\xA0.txt"},                                    // Š š
        {"\x8E\xC9t\xE9.txt", "\x9E\xE9T\xC9.txt", "\xC5\xBD\xC3\x89t\xC3\xA9.txt"}, // Žété žÉTÉ
        {"\xFF.dat", "\x9F.DAT", "\xC3\xBF.dat"},                                    // ÿ Ÿ
    };
    ASSERT_TRUE(CreateDirectoryA("C:\\Case", nullptr));
    std::set<std::string> made;
    for (const auto &pair : pairs) {
        ASSERT_TRUE(writeFile(std::string("C:\\Case\\") + pair.made, "first", CREATE_NEW)) << pair.made;
        ASSERT_TRUE(writeFile(std::string("C:\\Case\\") + pair.asked, "second")) << pair.asked;
        made.insert(pair.host);
    }
    // One host file each, under the UTF-8 of the name it was made with.
    EXPECT_EQ(hostNames("Case"), made);
    for (const auto &pair : pairs)
        EXPECT_EQ(testcommon::readHostFile(host("Case") / pair.host), "second") << pair.made;
    // And so for folders on the way.
    ASSERT_TRUE(CreateDirectoryA("C:\\\xC9t\xE9", nullptr)); // Été
    EXPECT_TRUE(writeFile("C:\\\xE9T\xC9\\x.txt", "in the folder"));
    EXPECT_EQ(hostNames("\xC3\x89t\xC3\xA9"), std::set<std::string>{"x.txt"});
}

TEST_F(FileTextTest, ListingsAreInOrderOfTheFoldedNames)
{
    ASSERT_TRUE(CreateDirectoryA("C:\\Order", nullptr));
    // By upper-case UTF-16: 'E' (45) < 'Z' (5A) < 'É' (C9) < 'Š' (160) < '€' (20AC).
    for (const char *name : {"\x80",
                             "\xE9"
                             "a",
                             "\xC9"
                             "b",
                             "zz", "Ec", "\x9A"})
        ASSERT_TRUE(writeFile(std::string("C:\\Order\\") + name, name));
    std::vector<std::string> names;
    for (const Entry &entry : listing("C:\\Order\\*"))
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Ec", "zz",
                                               "\xE9"
                                               "a",
                                               "\xC9"
                                               "b",
                                               "\x9A", "\x80"}));
}

TEST_F(FileTextTest, HostNamesBeyondTheCodePageAreReachedByTheirShortNamesAlone)
{
    // Names no ANSI call can hold: no UTF-8 at all, characters beyond
    // Windows-1252, a decomposed accent; and files that a careless '?' or
    // '_' in their place would name instead.
    const struct {
        const char *host;
        const char *listed;
    } odd[] = {
        {"\xFF\xFE.inf", "??.inf"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.inf", "??.inf"},
        {"e\xCC\x81.inf", "e?.inf"},
        {"Caf\xC3\xA9 \xE2\x98\x95 long.inf", "Caf\xE9 ? long.inf"},
    };
    fs::create_directories(host("Odd"));
    for (const auto &c : odd)
        std::ofstream(host("Odd") / c.host, std::ios::binary) << "content of " << c.host;
    for (const char *decoy : {"__.inf", "e_.inf", "E.INF", "ee.inf"})
        std::ofstream(host("Odd") / decoy, std::ios::binary) << "decoy";

    // Each is listed with its '?'s and a short name; told apart by content,
    // as two of them show alike.
    std::map<std::string, Entry> byContent;
    for (const Entry &entry : listing("C:\\Odd\\*.inf"))
        if (entry.name.find('?') != std::string::npos)
            byContent[readFile("C:\\Odd\\" + entry.alternate)] = entry;
    std::set<std::string> shortNames;
    for (const auto &c : odd) {
        SCOPED_TRACE(c.listed);
        auto it = byContent.find(std::string("content of ") + c.host);
        ASSERT_NE(it, byContent.end());
        const Entry &entry = it->second;
        EXPECT_EQ(entry.name, c.listed);
        // The long name holds a '?', which names nothing.
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(("C:\\Odd\\" + entry.name).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
        // The short name is 8.3 and names this very file (read above), and
        // stays the same name when asked for its short form.
        EXPECT_LE(entry.alternate.size(), 12u);
        EXPECT_EQ(entry.alternate.find('?'), std::string::npos);
        shortNames.insert(entry.alternate);
        const std::string viaShort = "C:\\Odd\\" + entry.alternate;
        char shortPath[MAX_PATH];
        EXPECT_EQ(GetShortPathNameA(viaShort.c_str(), shortPath, sizeof shortPath), viaShort.size());
        EXPECT_EQ(shortPath, viaShort);
    }
    EXPECT_EQ(shortNames.size(), std::size(odd));
    // Deleting by the short names removes those files, and only them.
    for (const std::string &alternate : shortNames)
        EXPECT_TRUE(DeleteFileA(("C:\\Odd\\" + alternate).c_str())) << alternate;
    EXPECT_EQ(hostNames("Odd"), (std::set<std::string>{"__.inf", "e_.inf", "E.INF", "ee.inf"}));
    for (const char *decoy : {"__.inf", "e_.inf", "E.INF", "ee.inf"})
        EXPECT_EQ(testcommon::readHostFile(host("Odd") / decoy), "decoy") << decoy;
}

TEST_F(FileTextTest, ModuleNamesGoThroughTheTextModel)
{
    // The library under a name with 'É' (UTF-8 on the host), loaded by its
    // ANSI name.
    const fs::path copy = fs::path(root.path()) / "Mod\xC3\x89le.so";
    fs::copy_file(testcommon::builtFile(FILE_MODULE), copy);
    const std::string ansiPath = root.path() + "/Mod\xC9le.so";
    HMODULE module = LoadLibraryA(ansiPath.c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    // Through void (*)(), the one cast between function types that warns of nothing.
    auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "fileModuleAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 1252);
    // Found by name whatever the letter case, with or without extension.
    for (const char *name : {"Mod\xC9le.so", "MOD\xC9LE.SO", "mod\xE9le.so", "mod\xE9le"})
        EXPECT_EQ(GetModuleHandleA(name), module) << name;
    EXPECT_EQ(GetModuleHandleA("Modele.so"), nullptr);
    // And its file name in ANSI.
    char path[4096];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(path, length), fs::path(ansiPath).lexically_normal().string());
    EXPECT_TRUE(FreeLibrary(module));
}

} // namespace
