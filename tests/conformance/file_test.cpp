// Files, folders, listings and short paths through the A functions, each
// case inside scratch folders of its own on drive C: names resolved without
// regard to letter case and made with the case given, the errors of missing
// files and folders, creation dispositions, bytes in and out, the read-only
// attribute, deletion, copies, wildcard listings, short paths, and ANSI
// names beyond ASCII (Windows-1252).
#include "conformance.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using conformance::ScratchFolder;

// A last error no call sets, to tell "left alone" from "set".
constexpr DWORD kUntouched = 0xDEADBEEF;

// Makes or empties `path` with `creation` and writes `content` into it.
// False when any step fails, with that step's last error.
bool writeFile(const std::string &path, const std::string &content, DWORD creation = CREATE_ALWAYS)
{
    // Share mode 0 and no attributes. With the default CREATE_ALWAYS an existing file is emptied
    // first. With OPEN_EXISTING the bytes are written over the start of a file that must already
    // exist, and a shorter content leaves the old tail in place.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, creation, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    // The write's error is taken before CloseHandle, which may set its own, and it is restored
    // afterwards. A caller therefore sees the failing step's error. When CreateFileA fails, the
    // early return leaves its error as set, and the CREATE_NEW case in
    // LetterCaseIsIgnoredBeyondAscii depends on that.
    DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    // A short write counts as a failure even when WriteFile succeeded.
    return ok && written == content.size();
}

// ERROR_SUCCESS when `path` opens with `access` and `creation` (closed again
// at once), else the last error of the failure.
DWORD openResult(const std::string &path, DWORD access, DWORD creation)
{
    // Preset so that a failure which sets no error returns kUntouched rather than an error left
    // over from an earlier call.
    SetLastError(kUntouched);
    HANDLE file = CreateFileA(path.c_str(), access, 0, nullptr, creation, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    return ERROR_SUCCESS;
}

// The names a listing of `pattern` gives, sorted by their bytes: Win32
// leaves the order to the file system. Empty when FindFirstFileA fails,
// with its last error in `error`.
std::vector<std::string> listNames(const std::string &pattern, DWORD *error = nullptr)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    // The pattern may hold wildcards or name one entry plainly. A plain name lists just that
    // entry, under its name as stored on disk.
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
        // The error pointer is optional. On failure `names` stays empty either way.
        if (error)
            *error = GetLastError();
        return names;
    }
    // This is a do-while because FindFirstFileA has already filled `data` with the first match.
    do
        names.push_back(data.cFileName);
    while (FindNextFileA(find, &data));
    // The loop ends only when FindNextFileA fails. This checks that it failed because the entries
    // ran out and not for some other reason.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES)) << pattern;
    EXPECT_TRUE(FindClose(find)) << pattern;
    // std::string compares its chars as unsigned bytes, so upper case sorts before lower case and
    // bytes from 0x80 sort last. For example, "OEM12.INF" < "Sub" < "noext".
    std::sort(names.begin(), names.end());
    return names;
}

// `names` sorted by their bytes, as listNames gives them.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    // Expectations pass through this so that they are compared in the same order listNames
    // returns.
    std::sort(names.begin(), names.end());
    return names;
}

// The short form of `path`, or "" with the last error in `error`.
std::string shortPath(const std::string &path, DWORD *error = nullptr)
{
    // 1024 bytes leave room well beyond MAX_PATH. A short form that does not fit comes back as "".
    char buffer[1024];
    SetLastError(kUntouched);
    // On success the return is the length without the NUL. When the buffer is too small it is the
    // size needed with the NUL, and on failure it is 0. So a return of at least sizeof buffer
    // means the text did not fit.
    DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    // The error is reported on success too; if the call set none, it is still kUntouched.
    if (error)
        *error = GetLastError();
    if (length == 0 || length >= sizeof buffer)
        return "";
    // The count returned must match the string actually written into the buffer.
    EXPECT_EQ(std::strlen(buffer), length) << path;
    return buffer;
}

// `text` with its ASCII letters upper-cased.
std::string upper(std::string text)
{
    // Only a to z change, so bytes from 0x80 up are left as they are. Used on whole paths, this
    // also touches the drive letter and the scratch folder's own components.
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// `text` with its ASCII letters lower-cased.
std::string lower(std::string text)
{
    // The same holds here for A to Z. lower("C:\X") gives "c:\x", which
    // IsTheSameHoweverTheLongPathIsWrittenAndStaysFixed relies on for the drive.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// `text` with every backslash turned into a slash.
std::string slashes(std::string text)
{
    // Used to check that a forward slash works as a separator wherever a backslash does.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// True when `name` has the 8.3 form: a base of 1 to 8 characters, at most
// one dot and an extension of at most 3, no space.
bool isEightDotThree(const std::string &name)
{
    // Only the first dot splits the name, so any second dot lands in the extension and fails the
    // check. For "KESTRU~1.DAT" the base is "KESTRU~1" (8 characters) and the extension is "DAT"
    // (3), so the name passes. "Some Long Name.text" fails on its space and its 4-character
    // extension. A name starting with a dot has an empty base and fails. No other characters are
    // checked.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 && extension.find('.') == std::string::npos &&
           name.find(' ') == std::string::npos;
}

// The components of a path below its drive ("C:\a\b" -> a, b).
std::vector<std::string> componentsOf(const std::string &path)
{
    std::vector<std::string> parts;
    // Starts just past the first backslash, the one after "C:". With no backslash at all, npos + 1
    // wraps to 0 and the whole string becomes one component.
    size_t start = path.find('\\') + 1;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        // A doubled backslash gives an empty component. A trailing one gives none, because start
        // then equals the size and the loop ends.
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---- names: letter case, errors ----

TEST(FileNames, ResolveWithoutRegardToLetterCase)
{
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "Program Files").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "Program Files\\Kestrune").c_str(), nullptr));
    const std::string file = scratch / "Program Files\\Kestrune\\Users.dat";
    ASSERT_TRUE(writeFile(file, "users"));
    // There are five spellings: as made, all upper case, all lower case, lower case with slashes,
    // and one with "." and a detour through a missing "Nowhere" that ".." cancels. Upper and lower
    // case also change the scratch folder's own components.
    for (const std::string &spelling : {file, upper(file), lower(file), slashes(lower(file)),
                                        scratch / "Program Files\\.\\Nowhere\\..\\KESTRUNE\\users.DAT"}) {
        SCOPED_TRACE(spelling);
        // Equality rather than a mask: a freshly written file is expected to carry the archive
        // attribute and nothing else.
        EXPECT_EQ(GetFileAttributesA(spelling.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        EXPECT_EQ(testcommon::readWin32File(spelling), "users");
    }
}

TEST(FileNames, NewNamesKeepTheCaseGiven)
{
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "Program Files").c_str(), nullptr));
    // The parent is named in a different case from the one it was made with, and "Logs" is made
    // with its own case.
    ASSERT_TRUE(CreateDirectoryA((upper(scratch.path()) + "\\PROGRAM FILES\\Logs").c_str(), nullptr));
    // Both folders are named in other cases here, and only the file's name "Today.TXT" is new.
    ASSERT_TRUE(writeFile(lower(scratch.path()) + "\\program files\\LOGS\\Today.TXT", "today"));
    // One entry each, under the name it was made with.
    EXPECT_EQ(listNames(scratch / "*"), sorted({".", "..", "Program Files"}));
    EXPECT_EQ(listNames(scratch / "Program Files\\*"), sorted({".", "..", "Logs"}));
    EXPECT_EQ(listNames(scratch / "Program Files\\Logs\\*"), sorted({".", "..", "Today.TXT"}));
}

TEST(FileNames, MissingFilesAndMissingFoldersGiveTheirOwnErrors)
{
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "Data").c_str(), nullptr));
    ASSERT_TRUE(writeFile(scratch / "Data\\file.txt", "x"));
    // Each path is tried with four functions. The empty path is expected to give
    // ERROR_PATH_NOT_FOUND, and a name holding a wildcard gives ERROR_INVALID_NAME rather than a
    // lookup failure.
    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {scratch / "Data\\missing.txt", ERROR_FILE_NOT_FOUND},
        {scratch / "Nowhere\\file.txt", ERROR_PATH_NOT_FOUND},
        {scratch / "Nowhere\\Deeper\\file.txt", ERROR_PATH_NOT_FOUND},
        {scratch / "Data\\file.txt\\below", ERROR_PATH_NOT_FOUND}, // a file is no folder
        {scratch / "Data\\a*b", ERROR_INVALID_NAME},
        {scratch / "Data\\a?b", ERROR_INVALID_NAME},
        {"", ERROR_PATH_NOT_FOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Reset before each call, so each function's own error is checked and not one left by the
        // call before.
        SetLastError(kUntouched);
        EXPECT_EQ(GetFileAttributesA(c.path.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error) << "GetFileAttributesA";
        SetLastError(kUntouched);
        EXPECT_EQ(CreateFileA(c.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << "CreateFileA";
        SetLastError(kUntouched);
        EXPECT_FALSE(SetFileAttributesA(c.path.c_str(), FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(GetLastError(), c.error) << "SetFileAttributesA";
        SetLastError(kUntouched);
        EXPECT_FALSE(DeleteFileA(c.path.c_str()));
        EXPECT_EQ(GetLastError(), c.error) << "DeleteFileA";
    }
}

// ---- folders ----

TEST(Folders, MakesAFolderOnceBelowAnExistingParent)
{
    ScratchFolder scratch;
    EXPECT_TRUE(CreateDirectoryA((scratch / "Brelix").c_str(), nullptr));
    // Looked up in lower case and masked, so only the directory bit is checked.
    EXPECT_EQ(GetFileAttributesA((scratch / "brelix").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // A trailing backslash is accepted for the folder to make.
    EXPECT_TRUE(CreateDirectoryA((scratch / "Brelix\\Kestrune\\").c_str(), nullptr)) << "a trailing backslash";
    EXPECT_EQ(listNames(scratch / "Brelix\\*"), sorted({".", "..", "Kestrune"}));
    ASSERT_TRUE(writeFile(scratch / "Brelix\\file.txt", "file"));

    const struct {
        std::string path;
        DWORD error;
    } refused[] = {
        {scratch / "BRELIX", ERROR_ALREADY_EXISTS},         {scratch / "Brelix\\FILE.TXT", ERROR_ALREADY_EXISTS},
        {scratch / "Missing\\Child", ERROR_PATH_NOT_FOUND}, {scratch / "Brelix\\file.txt\\Child", ERROR_PATH_NOT_FOUND},
        {scratch / "Bad*Name", ERROR_INVALID_NAME},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.path);
        SetLastError(kUntouched);
        EXPECT_FALSE(CreateDirectoryA(c.path.c_str(), nullptr));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Nothing was made on the way.
    EXPECT_EQ(listNames(scratch / "*"), sorted({".", "..", "Brelix"}));
    EXPECT_EQ(testcommon::readWin32File(scratch / "Brelix\\file.txt"), "file");
}

// ---- file handles ----

TEST(FileHandles, DispositionsOpenCreateAndTruncateAsWin32States)
{
    // Each case on a fresh folder that holds old.txt ("old").
    constexpr DWORD kNotStated = 0xFFFFFFFF; // Win32 states no last error for this success
    // `error` is the last error expected right after CreateFileA; kNotStated skips that check.
    // `contentAfter` is what a read by the same name is expected to give. The "<error N>" rows are
    // the read's expected failure text, where N is the Win32 number of ERROR_FILE_NOT_FOUND (2) or
    // ERROR_PATH_NOT_FOUND (3).
    const struct {
        const char *name;
        DWORD creation;
        bool opens;
        DWORD error;
        const char *contentAfter;
    } cases[] = {
        {"old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"OLD.TXT", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"old.txt", OPEN_EXISTING, true, kNotStated, "old"},
        {"Old.Txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"old.txt", TRUNCATE_EXISTING, true, kNotStated, ""},
        {"new.txt", CREATE_NEW, true, kNotStated, ""},
        {"new.txt", CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"new.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "<error 2>"},
        {"new.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"new.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "<error 2>"},
        {"Nowhere\\new.txt", CREATE_NEW, false, ERROR_PATH_NOT_FOUND, "<error 3>"},
        {"Nowhere\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, "<error 3>"},
        {"Nowhere\\new.txt", OPEN_ALWAYS, false, ERROR_PATH_NOT_FOUND, "<error 3>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", disposition " + std::to_string(c.creation));
        // Each case gets its own scratch folder inside the loop, so a new.txt made by one case
        // cannot be seen by the next.
        ScratchFolder scratch;
        ASSERT_TRUE(writeFile(scratch / "old.txt", "old"));
        SetLastError(kUntouched);
        // Write access is requested because TRUNCATE_EXISTING needs it, and one access mode serves
        // every disposition.
        HANDLE file =
            CreateFileA((scratch / c.name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation, 0, nullptr);
        DWORD error = GetLastError();
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
        if (c.error != kNotStated) {
            EXPECT_EQ(error, c.error);
        }
        if (file != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(file));
        }
        EXPECT_EQ(testcommon::readWin32File(scratch / c.name), c.contentAfter);
    }
}

TEST(FileHandles, BytesGoInAndComeOutAsGiven)
{
    ScratchFolder scratch;
    // The explicit length of 12 keeps the embedded NUL from ending the string: "ab\r\ncd" is 6
    // bytes, "\0ef\n" 4 more, and the two high bytes make 12.
    const std::string bytes("ab\r\ncd\0ef\n\x80\xff", 12); // no text mode: line ends and NULs as they are
    HANDLE file = CreateFileA((scratch / "in.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Preset to 99 so that the test sees the call set the count, not a leftover value.
    DWORD written = 99;
    EXPECT_TRUE(WriteFile(file, bytes.data(), 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    // A zero-length write succeeds and reports 0 bytes written.
    EXPECT_TRUE(WriteFile(file, bytes.data(), 0, &written, nullptr));
    EXPECT_EQ(written, 0u);
    // The other 7 bytes, after the first 5, so the file holds all 12 in order.
    EXPECT_TRUE(WriteFile(file, bytes.data() + 5, static_cast<DWORD>(bytes.size() - 5), &written, nullptr));
    EXPECT_EQ(written, bytes.size() - 5);
    EXPECT_TRUE(CloseHandle(file));

    file = CreateFileA((scratch / "in.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::string all;
    // With a 5-byte chunk, the 12 bytes come back as reads of 5, 5 and 2, and then a read of 0
    // ends the loop.
    char chunk[5];
    DWORD read = 0;
    // The loop stops on a failed read or on a successful read of 0 bytes, which is how end of file
    // shows up.
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        all.append(chunk, read);
    EXPECT_EQ(all, bytes);
    // At the end: success with no bytes, as often as asked.
    for (int i = 0; i < 2; ++i) {
        read = 99;
        EXPECT_TRUE(ReadFile(file, chunk, sizeof chunk, &read, nullptr));
        EXPECT_EQ(read, 0u);
    }
    EXPECT_TRUE(CloseHandle(file));
    // Writing through a handle leaves the archive attribute as the only one.
    EXPECT_EQ(GetFileAttributesA((scratch / "in.bin").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST(FileHandles, ReadingAndWritingShareOnePosition)
{
    ScratchFolder scratch;
    ASSERT_TRUE(writeFile(scratch / "note.txt", "0123456789"));
    HANDLE file = CreateFileA((scratch / "note.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char chunk[4] = {};
    DWORD count = 0;
    // The position moves from 0 to 4. The write then goes at 4 and 5, and the next read starts at
    // 6.
    EXPECT_TRUE(ReadFile(file, chunk, 4, &count, nullptr));
    EXPECT_EQ(std::string(chunk, count), "0123");
    EXPECT_TRUE(WriteFile(file, "ab", 2, &count, nullptr)); // over "45"
    EXPECT_TRUE(ReadFile(file, chunk, 4, &count, nullptr));
    EXPECT_EQ(std::string(chunk, count), "6789");
    // After "6789" the position is 10, the end of the file, so "!" makes it 11 bytes and the next
    // read returns 0.
    EXPECT_TRUE(WriteFile(file, "!", 1, &count, nullptr)); // at the end: the file grows
    EXPECT_TRUE(ReadFile(file, chunk, 4, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(testcommon::readWin32File(scratch / "note.txt"), "0123ab6789!");
}

TEST(FileHandles, DoOnlyWhatTheyWereOpenedFor)
{
    ScratchFolder scratch;
    ASSERT_TRUE(writeFile(scratch / "note.txt", "old content"));
    char buffer[4];
    // Preset to 99 so the expectation below shows the failed call reset it to 0.
    DWORD count = 99;

    HANDLE writer = CreateFileA((scratch / "note.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadFile(writer, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(count, 0u) << "the count is cleared before anything is checked";
    EXPECT_TRUE(CloseHandle(writer));

    HANDLE reader = CreateFileA((scratch / "note.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    count = 99;
    // This is a write through a handle opened for reading only.
    EXPECT_FALSE(WriteFile(reader, "new", 3, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(count, 0u) << "the count is cleared before anything is checked";
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_EQ(testcommon::readWin32File(scratch / "note.txt"), "old content");

    // A closed handle is no handle any more.
    SetLastError(kUntouched);
    // `reader` still holds the value of the handle closed above, so this is a second close of the
    // same handle.
    EXPECT_FALSE(CloseHandle(reader));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ---- attributes, deletion ----

// A read-only file with the content "keep" in a scratch folder; cleared
// again at the end, so that nothing is left read-only.
class ReadOnlyFile : public ::testing::Test {
protected:
    // `file` is built from `scratch` in its member initializer. This works because `scratch` is
    // declared first and so is constructed first.
    void SetUp() override
    {
        ASSERT_TRUE(writeFile(file, "keep"));
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    // Runs before the members are destroyed. The result is ignored because a test may already have
    // cleared or deleted the file.
    void TearDown() override { SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL); }

    ScratchFolder scratch;
    const std::string file = scratch / "ro.txt";
};

TEST_F(ReadOnlyFile, IsReportedReadableAndCleared)
{
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(testcommon::readWin32File(file), "keep");
    // Cleared again, the file is writable and deletable.
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    // OPEN_EXISTING writes "changed" over "keep". Being longer, it replaces the whole content.
    EXPECT_TRUE(writeFile(file, "changed", OPEN_EXISTING));
    EXPECT_EQ(testcommon::readWin32File(file), "changed");
    EXPECT_TRUE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ReadOnlyFile, RefusesToOpenForWriting)
{
    WINE_DIFFERENCE_AS_ROOT("Wine leaves the read-only attribute to the host's permission bits, which bind "
                            "no root: run as root, it opens a read-only file for writing");
    // These dispositions all open an existing file for writing. CREATE_NEW is left out because it
    // would fail with ERROR_FILE_EXISTS rather than on the attribute.
    for (DWORD creation : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING})
        EXPECT_EQ(openResult(file, GENERIC_WRITE, creation), static_cast<DWORD>(ERROR_ACCESS_DENIED))
            << "disposition " << creation;
    EXPECT_EQ(testcommon::readWin32File(file), "keep");
}

TEST_F(ReadOnlyFile, RefusesDeletion)
{
    SetLastError(kUntouched);
    // A read-only file cannot be deleted until its attribute is cleared.
    EXPECT_FALSE(DeleteFileA(file.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(testcommon::readWin32File(file), "keep");
}

TEST_F(ReadOnlyFile, RefusesToBeCopiedOver)
{
    WINE_DIFFERENCE_AS_ROOT("Wine leaves the read-only attribute to the host's permission bits, which bind "
                            "no root: run as root, it copies over a read-only file");
    ASSERT_TRUE(writeFile(scratch / "new.txt", "new"));
    SetLastError(kUntouched);
    // failIfExists is FALSE, so only the read-only attribute can make the copy fail.
    EXPECT_FALSE(CopyFileA((scratch / "new.txt").c_str(), file.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(testcommon::readWin32File(file), "keep");
}

TEST_F(ReadOnlyFile, IsCopiedReadOnly)
{
    // failIfExists is TRUE and copy.txt is new, so only the attribute's passing on is tested.
    ASSERT_TRUE(CopyFileA(file.c_str(), (scratch / "copy.txt").c_str(), TRUE));
    EXPECT_EQ(GetFileAttributesA((scratch / "copy.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(testcommon::readWin32File(scratch / "copy.txt"), "keep");
    // TearDown clears only `file`, so the copy is cleared here.
    SetFileAttributesA((scratch / "copy.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The attributes of the one entry a listing of `path` gives.
DWORD listedAttributes(const std::string &path)
{
    WIN32_FIND_DATAA data;
    // Without wildcards the listing gives just this entry. That lets its attributes, read from the
    // folder's listing, be compared with those from GetFileAttributesA. On failure it returns the
    // same sentinel GetFileAttributesA uses.
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return INVALID_FILE_ATTRIBUTES;
    FindClose(find);
    return data.dwFileAttributes;
}

TEST(Attributes, AreThoseLastSet)
{
    ScratchFolder scratch;
    const std::string file = scratch / "attributes.txt";
    ASSERT_TRUE(writeFile(file, "x"));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE)) << "made new";
    // Every set keeps the archive attribute. The last one is the archive attribute alone, so the
    // loop leaves the file neither read-only nor hidden.
    const DWORD sets[] = {
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN,
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_ARCHIVE};
    for (DWORD attributes : sets) {
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), attributes));
        // Exact equality: each set must replace the previous one entirely, in both views.
        EXPECT_EQ(GetFileAttributesA(file.c_str()), attributes);
        EXPECT_EQ(listedAttributes(file), attributes);
    }
}

// Each set replaces the last: the archive attribute goes too when it is not
// given.
TEST(Attributes, SetWithoutArchiveAreNotArchived)
{
    WINE_DIFFERENCE("Wine keeps no archive attribute: it reports every file archived, whatever was set");
    ScratchFolder scratch;
    const std::string file = scratch / "attributes.txt";
    ASSERT_TRUE(writeFile(file, "x"));
    const DWORD sets[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (DWORD attributes : sets) {
        ASSERT_TRUE(SetFileAttributesA(file.c_str(), attributes));
        EXPECT_EQ(GetFileAttributesA(file.c_str()), attributes);
        EXPECT_EQ(listedAttributes(file), attributes);
    }
    // The last set leaves the file hidden and system, so it is cleared here.
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST(Attributes, AFileWithNoneIsNormal)
{
    WINE_DIFFERENCE("Wine keeps no archive attribute: a file cleared of all attributes still reports it");
    ScratchFolder scratch;
    const std::string file = scratch / "normal.txt";
    ASSERT_TRUE(writeFile(file, "x"));
    // FILE_ATTRIBUTE_NORMAL sets no attribute, and it is expected back as itself rather than as 0.
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(listedAttributes(file), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST(Attributes, AWriteMarksTheFileArchived)
{
    WINE_DIFFERENCE("Wine keeps no archive attribute: a file not yet written since it was cleared reports it");
    ScratchFolder scratch;
    const std::string file = scratch / "changed.txt";
    ASSERT_TRUE(writeFile(file, "old"));
    // Setting only the hidden attribute drops the archive attribute that the write set.
    ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(testcommon::readWin32File(file), "old");
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN)) << "reading changes nothing";
    // Writing through OPEN_EXISTING must add the archive attribute back to the hidden one.
    ASSERT_TRUE(writeFile(file, "new", OPEN_EXISTING));
    EXPECT_EQ(GetFileAttributesA(file.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
}

TEST(Deletion, RemovesFilesOnly)
{
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "Data").c_str(), nullptr));
    ASSERT_TRUE(writeFile(scratch / "Data\\one.txt", "1"));
    ASSERT_TRUE(writeFile(scratch / "Data\\two.txt", "2"));
    // The whole path is upper-cased, so "data\one.txt" is found as "DATA\ONE.TXT".
    EXPECT_TRUE(DeleteFileA(upper(scratch / "data\\one.txt").c_str()));
    EXPECT_EQ(listNames(scratch / "Data\\*"), sorted({".", "..", "two.txt"}));

    SetLastError(kUntouched);
    // DeleteFileA on a folder gives ERROR_ACCESS_DENIED, not a "not found" error.
    EXPECT_FALSE(DeleteFileA((scratch / "Data").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "a folder is no file";
    EXPECT_EQ(listNames(scratch / "Data\\*"), sorted({".", "..", "two.txt"}));
}

// ---- copies ----

TEST(Copies, HonourTheOverwriteFlag)
{
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "From").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "To").c_str(), nullptr));
    const std::string from = scratch / "From\\a.dat";
    ASSERT_TRUE(writeFile(from, "new content"));
    // The target exists as "A.DAT", and the copies below name it "a.dat", so the flag must see it
    // despite the difference in case.
    ASSERT_TRUE(writeFile(scratch / "To\\A.DAT", "old"));

    SetLastError(kUntouched);
    EXPECT_FALSE(CopyFileA(from.c_str(), (scratch / "To\\a.dat").c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(testcommon::readWin32File(scratch / "To\\A.DAT"), "old");

    // With failIfExists FALSE the content is replaced, and the listing must still show the old
    // name "A.DAT".
    EXPECT_TRUE(CopyFileA(from.c_str(), (scratch / "To\\a.dat").c_str(), FALSE));
    EXPECT_EQ(testcommon::readWin32File(scratch / "To\\A.DAT"), "new content");
    EXPECT_EQ(listNames(scratch / "To\\*"), sorted({".", "..", "A.DAT"})) << "the existing file, under its own name";

    // A new target with failIfExists TRUE succeeds, and the source stays as it was.
    EXPECT_TRUE(CopyFileA(from.c_str(), (scratch / "To\\b.dat").c_str(), TRUE));
    EXPECT_EQ(testcommon::readWin32File(scratch / "To\\b.dat"), "new content");
    EXPECT_EQ(testcommon::readWin32File(from), "new content");
    EXPECT_EQ(listNames(scratch / "From\\*"), sorted({".", "..", "a.dat"}));
}

TEST(Copies, FailuresLeaveTheTargetAlone)
{
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "From").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "To").c_str(), nullptr));
    ASSERT_TRUE(writeFile(scratch / "From\\a.dat", "data"));
    ASSERT_TRUE(writeFile(scratch / "To\\kept.dat", "kept"));
    // Each copy runs with failIfExists FALSE, so an existing target never causes a failure here.
    // Copying a file onto itself, named in another case, gives ERROR_SHARING_VIOLATION.
    const struct {
        std::string from, to;
        DWORD error;
    } cases[] = {
        {scratch / "From\\missing.dat", scratch / "To\\x.dat", ERROR_FILE_NOT_FOUND},
        {scratch / "Nowhere\\a.dat", scratch / "To\\x.dat", ERROR_PATH_NOT_FOUND},
        {scratch / "From\\a.dat", scratch / "Nowhere\\x.dat", ERROR_PATH_NOT_FOUND},
        {scratch / "From", scratch / "To\\x.dat", ERROR_ACCESS_DENIED}, // a folder is no file
        {scratch / "From\\a.dat", scratch / "To", ERROR_ACCESS_DENIED},
        {scratch / "From\\a.dat", scratch / "FROM\\A.DAT", ERROR_SHARING_VIOLATION}, // onto itself
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        SetLastError(kUntouched);
        EXPECT_FALSE(CopyFileA(c.from.c_str(), c.to.c_str(), FALSE));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // No failed copy leaves an x.dat behind, and none makes a "Nowhere" folder.
    EXPECT_EQ(listNames(scratch / "To\\*"), sorted({".", "..", "kept.dat"}));
    EXPECT_EQ(listNames(scratch / "*"), sorted({".", "..", "From", "To"}));
    EXPECT_EQ(testcommon::readWin32File(scratch / "To\\kept.dat"), "kept");
    EXPECT_EQ(testcommon::readWin32File(scratch / "From\\a.dat"), "data");
}

// The one entry a listing of `path` gives; false when there is none.
bool listedEntry(const std::string &path, WIN32_FIND_DATAA &data)
{
    // `data` is filled only when the call succeeds, and the caller reads it then.
    HANDLE find = FindFirstFileA(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

// A FILETIME as one number of 100 ns ticks.
unsigned long long ticksOf(const FILETIME &time)
{
    // The cast comes before the shift, since shifting a 32-bit DWORD by 32 is undefined. For
    // example, a high part of 1 and a low part of 2 give 4294967298.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TEST(Copies, KeepHiddenSystemAndTheLastWriteTime)
{
    ScratchFolder scratch;
    const std::string from = scratch / "settings.dat";
    ASSERT_TRUE(writeFile(from, "settings"));
    // The source gets hidden and system, and loses the archive attribute, so the copy's attributes
    // can be told from a plain new file's.
    ASSERT_TRUE(SetFileAttributesA(from.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    WIN32_FIND_DATAA source;
    // The source's last write time is taken from its listing once, before any copy.
    ASSERT_TRUE(listedEntry(from, source));
    // 50 ms is 500000 ticks of 100 ns, far beyond any rounding, so a copy stamped at its own
    // making would differ from the source.
    Sleep(50); // a copy that took the time of its making would show it
    const struct {
        const char *name;
        BOOL failIfExists;
        bool existsBefore;
    } cases[] = {
        {"new.dat", TRUE, false},
        {"replaced.dat", FALSE, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string to = scratch / c.name;
        if (c.existsBefore) {
            // This target is made with "old", and failIfExists FALSE lets the copy replace it.
            ASSERT_TRUE(writeFile(to, "old"));
        }
        ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), c.failIfExists));
        // A new file takes the source's attributes (what a replaced one
        // keeps of its own, Win32 leaves unsaid).
        const DWORD noted = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        if (!c.existsBefore) {
            EXPECT_EQ(GetFileAttributesA(to.c_str()) & noted, noted);
        }
        WIN32_FIND_DATAA copy;
        ASSERT_TRUE(listedEntry(to, copy));
        // Exact equality of the ticks, for the new copy and for the replaced one alike.
        EXPECT_EQ(ticksOf(copy.ftLastWriteTime), ticksOf(source.ftLastWriteTime));
        EXPECT_EQ(testcommon::readWin32File(to), "settings");
    }
}

// ---- listings ----

// A folder of INF-like names for the wildcard cases.
class Listing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The names are chosen for the wildcard cases: oem.inf, oem1.inf and OEM12.INF differ in
        // the characters before the dot and in letter case, and noext has no dot.
        for (const char *name : {"oem1.inf", "OEM12.INF", "oem2.pnf", "other.inf", "oem.inf", "noext"})
            ASSERT_TRUE(writeFile(scratch / name, "x")) << name;
        ASSERT_TRUE(CreateDirectoryA((scratch / "Sub").c_str(), nullptr));
    }
    ScratchFolder scratch;
};

TEST_F(Listing, WildcardsMatchWithoutRegardToLetterCase)
{
    // These are listed in no set order, and the loop sorts each case's names before comparing. "*"
    // and "*.*" both take noext and the folder Sub, neither of which has a dot.
    const std::vector<std::string> all = {".",         "..",       "noext",     "oem.inf", "oem1.inf",
                                          "OEM12.INF", "oem2.pnf", "other.inf", "Sub"};
    const struct {
        const char *pattern;
        std::vector<std::string> names;
    } cases[] = {
        {"*", all},
        {"*.*", all},
        {"oem*.inf", {"oem.inf", "oem1.inf", "OEM12.INF"}},
        {"OEM*.INF", {"oem.inf", "oem1.inf", "OEM12.INF"}},
        {"*.PNF", {"oem2.pnf"}},
        {"o??12.inf", {"OEM12.INF"}},
        {"o?her.*", {"other.inf"}},
        {"NOEXT", {"noext"}},
        {"sub", {"Sub"}},
        {"*x*", {"noext"}},
    };
    // Each pattern is joined below the scratch folder, and listNames gives back bare names.
    for (const auto &c : cases)
        EXPECT_EQ(listNames(scratch / c.pattern), sorted(c.names)) << c.pattern;
    // A pattern written with slashes lists the same as one written with backslashes.
    EXPECT_EQ(listNames(slashes(scratch / "oem1.*")), std::vector<std::string>{"oem1.inf"}) << "slashes";
}

// FindFirstFileA keeps MS-DOS's 8.3 habits: a "?" takes no character before
// a dot or at the end of a name, as a mask padded to 8.3 did.
TEST_F(Listing, AQuestionMarkBeforeADotOrAtTheEndTakesNoCharacter)
{
    WINE_DIFFERENCE("Wine's \"?\" always takes one character, at a dot and at the end of a name too");
    // "oem?.inf" takes oem.inf, where the "?" before the dot matches nothing, and oem1.inf, but
    // not OEM12.INF, which would need two characters there.
    EXPECT_EQ(listNames(scratch / "oem?.inf"), sorted({"oem.inf", "oem1.inf"}));
    EXPECT_EQ(listNames(scratch / "oem1?.inf"), sorted({"oem1.inf", "OEM12.INF"}));
    EXPECT_EQ(listNames(scratch / "noext??"), std::vector<std::string>{"noext"});
}

// "*." lists the names without an extension, as "dir *." does.
TEST_F(Listing, AStarAndADotAtTheEndTakeNamesWithoutADot)
{
    WINE_DIFFERENCE("Wine drops the pattern's last dot, so \"*.\" lists every name as \"*\" does");
    std::vector<std::string> names = listNames(scratch / "*.");
    // "." and ".." are removed so that only real entries are compared.
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const std::string &name) { return name == "." || name == ".."; }),
        names.end());
    EXPECT_EQ(names, sorted({"noext", "Sub"}));
}

TEST_F(Listing, FailuresTellNoMatchFromNoFolder)
{
    const struct {
        std::string pattern;
        DWORD error;
    } cases[] = {
        {scratch / "*.sys", ERROR_FILE_NOT_FOUND},          {scratch / "Sub\\*.inf", ERROR_FILE_NOT_FOUND},
        {scratch / "missing.inf", ERROR_FILE_NOT_FOUND},    {scratch / "Nowhere\\*", ERROR_PATH_NOT_FOUND},
        {scratch / "Nowhere\\*.inf", ERROR_PATH_NOT_FOUND},
    };
    for (const auto &c : cases) {
        // Preset so a failure that sets no error shows as kUntouched.
        DWORD error = kUntouched;
        EXPECT_TRUE(listNames(c.pattern, &error).empty()) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
    // An empty folder below the root still holds "." and "..".
    EXPECT_EQ(listNames(scratch / "Sub\\*"), sorted({".", ".."}));
}

TEST_F(Listing, EntriesTellAttributesSizesAndNames)
{
    // The space and the 4-character extension keep this name from being 8.3 itself.
    ASSERT_TRUE(writeFile(scratch / "Sub\\Some Long Name.text", "12345"));
    ASSERT_TRUE(writeFile(scratch / "Sub\\ro.txt", "readonly"));
    ASSERT_TRUE(SetFileAttributesA((scratch / "Sub\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA((scratch / "Sub\\Folder").c_str(), nullptr));

    // The values are copied out because each FindNextFileA call overwrites `data`.
    struct Seen {
        DWORD attributes, sizeHigh, sizeLow;
    };
    std::vector<std::pair<std::string, Seen>> entries;
    WIN32_FIND_DATAA data;
    // The pattern is upper-cased, and the entries must still come back with their own names.
    HANDLE find = FindFirstFileA(upper(scratch / "sub\\*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        entries.push_back({data.cFileName, Seen{data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow}});
        // An empty cAlternateFileName means the entry carries no separate short name.
        if (data.cAlternateFileName[0]) {
            // A short name, where the file system keeps one, names the same entry.
            EXPECT_TRUE(isEightDotThree(data.cAlternateFileName)) << data.cAlternateFileName;
            // Looking the entry up again by its short name must give the same attributes as the
            // listing.
            EXPECT_EQ(GetFileAttributesA((scratch / "Sub\\" + data.cAlternateFileName).c_str()), data.dwFileAttributes)
                << data.cFileName;
        }
    } while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));

    // Sorted by name bytes, so `names` matches the sorted expectation below.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto &entry : entries)
        names.push_back(entry.first);
    ASSERT_EQ(names, sorted({".", "..", "Folder", "Some Long Name.text", "ro.txt"}));
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.first);
        const Seen &seen = entry.second;
        // Every file here is a few bytes long, so the high half of the size is always 0.
        EXPECT_EQ(seen.sizeHigh, 0u);
        if (entry.first == "Some Long Name.text") {
            EXPECT_EQ(seen.attributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
            // "12345" is 5 bytes and "readonly" is 8.
            EXPECT_EQ(seen.sizeLow, 5u);
        } else if (entry.first == "ro.txt") {
            EXPECT_EQ(seen.attributes & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
            EXPECT_EQ(seen.sizeLow, 8u);
        } else {
            EXPECT_EQ(seen.attributes & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        }
    }
    // ro.txt is cleared so nothing is left read-only.
    ASSERT_TRUE(SetFileAttributesA((scratch / "Sub\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
}

// ---- short paths ----

TEST(ShortPath, NamesTheSameObjectInEightDotThreeForm)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "Kestrune Firewall";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(writeFile(folder + "\\Users Of The Firewall.dat", "users"));
    const std::string file = shortPath(folder + "\\Users Of The Firewall.dat");
    ASSERT_FALSE(file.empty());
    // rfind with position 0 checks only for a match at the very start, so this tests whether the
    // path begins with "C:\".
    EXPECT_EQ(file.rfind("C:\\", 0), 0u) << file;
    // Three components below the drive: the scratch folder, the folder and the file. This holds
    // only if the scratch folder lies directly below C:\, as the expectation assumes.
    const std::vector<std::string> parts = componentsOf(file);
    EXPECT_EQ(parts.size(), 3u) << file;
    for (const std::string &part : parts)
        EXPECT_TRUE(isEightDotThree(part)) << file;
    EXPECT_EQ(testcommon::readWin32File(file), "users");
    // The short form is its own short form, and the folder's is its prefix.
    EXPECT_EQ(shortPath(file), file);
    const std::string shortFolder = shortPath(folder);
    EXPECT_EQ(file.rfind(shortFolder + "\\", 0), 0u) << shortFolder << " " << file;
}

TEST(ShortPath, IsTheSameHoweverTheLongPathIsWrittenAndStaysFixed)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "Kestrune Firewall";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string before = shortPath(folder);
    ASSERT_FALSE(before.empty());
    // The drive as written; the long components by their short names.
    EXPECT_EQ(shortPath(lower(folder)), "c" + before.substr(1));
    // upper() leaves "C:" as it was, so the whole result must equal `before`.
    EXPECT_EQ(shortPath(upper(folder)), before);
    // A sibling made later gets a name of its own and changes nothing.
    ASSERT_TRUE(CreateDirectoryA((scratch / "Kestrune Firewall2").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((scratch / "Kestrune Fire").c_str(), nullptr));
    EXPECT_EQ(shortPath(folder), before);
    EXPECT_NE(shortPath(scratch / "Kestrune Firewall2"), before);
    EXPECT_NE(shortPath(scratch / "Kestrune Fire"), before);
}

// Names whose short names, were they computed from two letters, a hash and
// the extension, clash with those of "Program Files" and of
// "Kestrune Setup Log.txt", and sort before them.
const char *const kBesideProgramFiles[] = {"Pr 59025", "Pr 136845", "Pr 189585"};
const char *const kBesideSetupLog[] = {"Ke 212944.txt", "Ke 227974.txt", "Ke 241805.txt"};

TEST(ShortPath, OfAFolderStaysAsSiblingsAreMade)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "Program Files";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // The file's content "ours" shows whether `before` still leads to this folder after the
    // siblings are made.
    ASSERT_TRUE(writeFile(folder + "\\Kestrune.exe", "ours"));
    const std::string before = shortPath(folder);
    ASSERT_FALSE(before.empty());
    for (const char *name : kBesideProgramFiles) {
        ASSERT_TRUE(CreateDirectoryA((scratch / name).c_str(), nullptr)) << name;
        // Each sibling holds a Kestrune.exe containing its own name, so every short path can be
        // checked by reading through it.
        ASSERT_TRUE(writeFile(scratch / name + "\\Kestrune.exe", name)) << name;
    }
    EXPECT_EQ(shortPath(folder), before);
    EXPECT_EQ(testcommon::readWin32File(before + "\\Kestrune.exe"), "ours");
    // Each sibling has a short name of its own, which names it.
    std::vector<std::string> seen{before};
    for (const char *name : kBesideProgramFiles) {
        const std::string sibling = shortPath(scratch / name);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), sibling), 0) << name << ": " << sibling;
        EXPECT_EQ(testcommon::readWin32File(sibling + "\\Kestrune.exe"), name);
        seen.push_back(sibling);
    }
}

TEST(ShortPath, OfAFileStaysAsSiblingsComeAndGo)
{
    ScratchFolder scratch;
    const std::string file = scratch / "Kestrune Setup Log.txt";
    // Made in turn: a sibling sorting before it, the file, a second sibling.
    ASSERT_TRUE(writeFile(scratch / kBesideSetupLog[0], kBesideSetupLog[0]));
    ASSERT_TRUE(writeFile(file, "log"));
    ASSERT_TRUE(writeFile(scratch / kBesideSetupLog[1], kBesideSetupLog[1]));
    const std::string before = shortPath(file);
    const std::string second = shortPath(scratch / kBesideSetupLog[1]);
    ASSERT_FALSE(before.empty());
    ASSERT_NE(before, second);

    // Deleting the first sibling frees its short name. Neither the file's short name nor the
    // second sibling's may move to take it.
    ASSERT_TRUE(DeleteFileA((scratch / kBesideSetupLog[0]).c_str()));
    EXPECT_EQ(shortPath(file), before);
    EXPECT_EQ(shortPath(scratch / kBesideSetupLog[1]), second);
    // Name [2] is new, and [0] is made again. Both come after the file and the second sibling, so
    // both must get names of their own.
    ASSERT_TRUE(writeFile(scratch / kBesideSetupLog[2], kBesideSetupLog[2]));
    ASSERT_TRUE(writeFile(scratch / kBesideSetupLog[0], kBesideSetupLog[0]));
    EXPECT_EQ(shortPath(file), before);
    EXPECT_EQ(shortPath(scratch / kBesideSetupLog[1]), second);
    EXPECT_EQ(testcommon::readWin32File(before), "log");
    EXPECT_EQ(testcommon::readWin32File(second), kBesideSetupLog[1]);
    // Each later sibling's short path must differ from the two kept ones and must still read back
    // that sibling's own content.
    for (const char *name : {kBesideSetupLog[0], kBesideSetupLog[2]}) {
        const std::string later = shortPath(scratch / name);
        EXPECT_NE(later, before) << name;
        EXPECT_NE(later, second) << name;
        EXPECT_EQ(testcommon::readWin32File(later), name);
    }
}

// A folder holding inf\dnemac.inf, and its own short path.
class ShortFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateDirectoryA((scratch / "inf").c_str(), nullptr));
        // The file is empty, since only its name matters here.
        ASSERT_TRUE(writeFile(scratch / "inf\\dnemac.inf", ""));
        // `base` is the short form of the scratch folder itself, so a path built on it with 8.3
        // components is short throughout.
        base = shortPath(scratch.path());
        ASSERT_FALSE(base.empty());
    }
    ScratchFolder scratch;
    std::string base;
};

// A path already in its short form is copied as it is.
TEST_F(ShortFolder, OfAPathAlreadyShortIsThatPath)
{
    // "inf" and "dnemac.inf" are already 8.3, so these paths are fully short: a file, a folder
    // with a trailing backslash, and the root.
    for (const std::string &path : {base + "\\inf\\dnemac.inf", base + "\\inf\\", std::string("C:\\")})
        EXPECT_EQ(shortPath(path), path);
}

TEST_F(ShortFolder, OfAPathAlreadyShortKeepsTheLetterCaseAsWritten)
{
    WINE_DIFFERENCE("Wine rebuilds every component from the folder's entries, so short ones come back in their "
                    "letter case on disk rather than as written");
    // lower(base) lower-cases the drive letter and the short components too. The result must keep
    // that case exactly.
    for (const std::string &path : {base + "\\INF\\DneMac.inf", lower(base) + "\\Inf"})
        EXPECT_EQ(shortPath(path), path);
}

TEST_F(ShortFolder, KeepsShortComponentsOfALongPath)
{
    // Compared without regard to letter case: only a path already short is
    // said to be copied as it is.
    EXPECT_EQ(lower(shortPath(scratch / "INF\\DneMac.inf")), lower(base + "\\inf\\dnemac.inf"));
    EXPECT_EQ(lower(shortPath(scratch / "inf\\")), lower(base + "\\inf\\")) << "a trailing backslash";
}

TEST(ShortPath, AnswersTheSizeNeededAndWorksInPlace)
{
    ScratchFolder scratch;
    ASSERT_TRUE(CreateDirectoryA((scratch / "Kestrune Firewall").c_str(), nullptr));
    const std::string expected = shortPath(scratch / "Kestrune Firewall");
    ASSERT_FALSE(expected.empty());
    // For example, a short path of 20 characters needs 21 bytes with the NUL.
    const DWORD needed = static_cast<DWORD>(expected.size() + 1); // with the NUL
    char small[8];
    // With a buffer that is too small, and with no buffer at all, the return is the size needed,
    // including the NUL.
    EXPECT_EQ(GetShortPathNameA((scratch / "Kestrune Firewall").c_str(), small, sizeof small), needed);
    EXPECT_EQ(GetShortPathNameA((scratch / "Kestrune Firewall").c_str(), nullptr, 0), needed);
    char exact[MAX_PATH];
    // A buffer of exactly the needed size succeeds, and the return drops the NUL.
    EXPECT_EQ(GetShortPathNameA((scratch / "Kestrune Firewall").c_str(), exact, needed), needed - 1);
    EXPECT_EQ(std::string(exact), expected);

    char text[MAX_PATH];
    // The long path is copied into `text` so that the same buffer serves as both the input and the
    // output.
    std::snprintf(text, sizeof text, "%s", (scratch / "Kestrune Firewall").c_str());
    EXPECT_EQ(GetShortPathNameA(text, text, sizeof text), needed - 1);
    EXPECT_EQ(std::string(text), expected);
}

TEST(ShortPath, OfMissingObjectsFails)
{
    ScratchFolder scratch;
    char buffer[MAX_PATH];
    SetLastError(kUntouched);
    // For a missing last component, the return is 0 and the error is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(GetShortPathNameA((scratch / "missing").c_str(), buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Which of the two "not found" errors a missing folder on the way gives
    // depends on how far the lookup goes: either says the object is not there.
    SetLastError(kUntouched);
    EXPECT_EQ(GetShortPathNameA((scratch / "Missing Folder\\Kestrune").c_str(), buffer, sizeof buffer), 0u);
    const DWORD error = GetLastError();
    EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
}

// ---- ANSI names beyond ASCII ----

// "0x8A" for a byte.
std::string hexOf(unsigned char byte)
{
    char text[8];
    // "%02X" gives two upper-case hex digits, so 138 becomes "0x8A" (4 characters plus the NUL)
    // and fits in the 8 bytes.
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

TEST(AnsiNames, EveryByteFrom0x80To0x9FRoundTrips)
{
    ScratchFolder scratch;
    // These are the 32 byte values 0x80 to 0x9F. Each one gets a folder of its own, so every
    // listing holds only that byte's file.
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        const std::string hex = hexOf(static_cast<unsigned char>(byte));
        SCOPED_TRACE(hex);
        const std::string folder = scratch / ("Row" + hex);
        // The byte sits between two ASCII letters, for example "A" 0x8A "B.txt".
        const std::string name = std::string("A") + static_cast<char>(byte) + "B.txt";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        // CREATE_NEW, and the content is the byte's hex text, so a read through the wrong name
        // would show up.
        ASSERT_TRUE(writeFile(folder + "\\" + name, hex, CREATE_NEW));
        EXPECT_EQ(listNames(folder + "\\*"), sorted({".", "..", name}));
        // The "?" must match the byte as one character.
        EXPECT_EQ(listNames(folder + "\\A?B.*"), std::vector<std::string>{name});
        EXPECT_EQ(testcommon::readWin32File(folder + "\\" + name), hex);
        EXPECT_EQ(GetFileAttributesA((folder + "\\" + name).c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
        EXPECT_TRUE(DeleteFileA((folder + "\\" + name).c_str()));
        // After the deletion only "." and ".." are left.
        EXPECT_EQ(listNames(folder + "\\*"), sorted({".", ".."}));
    }
}

TEST(AnsiNames, LetterCaseIsIgnoredBeyondAscii)
{
    ScratchFolder scratch;
    // Upper- and lower-case pairs of Windows-1252: each pair names one file.
    const struct {
        const char *made, *asked;
    } pairs[] = {
        {"\x8A.txt", "\x9A.txt"},                   // Š š
        {"\x9C.txt", "\x8C.TXT"},                   // œ Œ
        {"\x8E\xC9t\xE9.txt", "\x9E\xE9T\xC9.txt"}, // Žété žÉTÉ
        {"\xFF.dat", "\x9F.DAT"},                   // ÿ Ÿ
        {"\xC0la", "\xE0LA"},                       // Àla àLA
        {"\xE6on", "\xC6ON"},                       // æon ÆON
    };
    std::vector<std::string> made = {".", ".."};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.made);
        // Each name is made new, and its own text is the content.
        ASSERT_TRUE(writeFile(scratch / pair.made, pair.made, CREATE_NEW));
        made.push_back(pair.made);
        // The other case must find the file just made. writeFile returns before writing, with
        // CreateFileA's ERROR_FILE_EXISTS.
        EXPECT_FALSE(writeFile(scratch / pair.asked, "other", CREATE_NEW));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
        EXPECT_EQ(testcommon::readWin32File(scratch / pair.asked), pair.made);
        // With no wildcard, the name asked for lists the stored name as it was made.
        EXPECT_EQ(listNames(scratch / pair.asked), std::vector<std::string>{pair.made}) << "as a pattern";
    }
    // `made` holds "." and ".." and the six names, and it is sorted like the listing.
    EXPECT_EQ(listNames(scratch / "*"), sorted(made)) << "one file each, under the name it was made with";
    // Wildcards fold letters the same way.
    EXPECT_EQ(listNames(scratch / "\x9A*"), std::vector<std::string>{"\x8A.txt"});
    // The "?" takes "l", and "A" matches "a".
    EXPECT_EQ(listNames(scratch / "\xE0?A"), std::vector<std::string>{"\xC0la"});
    // And so do folders on the way.
    ASSERT_TRUE(CreateDirectoryA((scratch / "\xC9t\xE9").c_str(), nullptr)); // Été
    // The file is written through the folder named in the other case.
    EXPECT_TRUE(writeFile(scratch / "\xE9T\xC9\\x.txt", "in the folder"));   // éTÉ
    EXPECT_EQ(listNames(scratch / "\xC9t\xE9\\*"), sorted({".", "..", "x.txt"}));
    // Making the folder again in the other case must fail as already existing.
    EXPECT_FALSE(CreateDirectoryA((scratch / "\xE9T\xC9").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(AnsiNames, AccentedLettersAreNotTheirBaseLetters)
{
    ScratchFolder scratch;
    ASSERT_TRUE(writeFile(scratch / "e.txt", "plain"));
    // CREATE_NEW succeeds only if the accented name is not taken for e.txt.
    ASSERT_TRUE(writeFile(scratch / "\xE9.txt", "accented", CREATE_NEW)); // é
    EXPECT_EQ(testcommon::readWin32File(scratch / "E.TXT"), "plain");
    EXPECT_EQ(testcommon::readWin32File(scratch / "\xC9.TXT"), "accented"); // É
    // Each name is one character long before ".txt", so "?.txt" takes both.
    EXPECT_EQ(listNames(scratch / "?.txt"), sorted({"e.txt", "\xE9.txt"}));
}

} // namespace
