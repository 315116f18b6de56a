// The text table's outside looks: the ANSI bytes where Windows-1252 and
// Latin-1 differ (0x80 to 0x9F, the five undefined ones among them), as
// tools/textprobe sends them, seen where a Win32 program cannot see them:
// file names on the host's disk and titles and captions on the X server.
// One set of expectations for every Win32 the probe runs on: our layer
// (text_table_test) and Wine (the Wine stage). What the Win32 calls give
// back is the conformance suite's (tests/conformance/text_test.cpp).
#ifndef TESTS_TEXT_TEXT_TABLE_H
#define TESTS_TEXT_TEXT_TABLE_H

#include "common/process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace texttable {

// The Win32 path of the folder the probe makes its files in.
constexpr const char *kFolder = "C:\\textprobe";

// Windows-1252 to UTF-8, from the test's own table of the code page.
std::string utf8Of(const std::string &ansi);

// A title or caption holding all 32 bytes: "textprobe A\x80...\x9FB".
std::string allBytesText();

// Bytes as the probe takes them on its command line: two hex digits each.
std::string hexOf(const std::string &bytes);

// The names the probe's files must have on the host's disk: the UTF-8 of
// their Windows-1252 names, sorted.
std::vector<std::string> expectedDiskNames();

// The names of the regular files in `folder`, sorted.
std::vector<std::string> diskNames(const std::filesystem::path &folder);

// Waits until a top-level X window (a window manager's frame looked
// through) carries `utf8` as its _NET_WM_NAME. False after `seconds`, with
// the names that were there in `seen`.
bool waitForWindowNamed(const std::string &utf8, double seconds, std::string &seen);

// A program running in the background until this object goes (then killed).
class Background {
public:
    explicit Background(const std::vector<std::string> &argv);
    bool started() const { return child_.started(); }

private:
    testcommon::ChildProcess child_;
};

} // namespace texttable

#endif
