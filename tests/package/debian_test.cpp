// The package as Debian's own tools judge it: lintian, the manual pages as
// man formats them (against what the README says of each program), the
// compression Debian uses, and the desktop entry with its icon.
#include "installed_package.h"
#include "png_size.h"
#include "common/process.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testcommon::runCommand;
using testpackage::InstalledPackage;
using testpackage::joined;

namespace {

// Each installed program, its manual page, and where the README speaks of
// it: the section's heading and the text from which on it does.
struct Program {
    const char *name;
    const char *page;
    const char *readmeSection;
    const char *readmeFrom;
};
const Program kPrograms[] = {
    {"orbitview", "usr/share/man/man6/orbitview.6.gz", nullptr, nullptr},
    {"regtool", "usr/share/man/man1/regtool.1.gz", "## The layer's root folder", "`regtool`"},
    {"insthost", "usr/share/man/man1/insthost.1.gz", "## Calling Vospen as the installer does", "`insthost`"},
};

// orbitview's AppStream metainfo, named by its id.
const char kMetainfo[] = "usr/share/metainfo/org.example.orbitview.metainfo.xml";

// True when `program` is found on PATH.
bool installedOnPath(const std::string &program)
{
    return runCommand({"sh", "-c", "command -v \"$0\" >/dev/null", program}).exitCode == 0;
}

// What a command prints on standard error (its standard output dropped),
// and how it ended.
testcommon::CommandRun errorsOf(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), {"sh", "-c", "\"$@\" 2>&1 >/dev/null", "sh"});
    return runCommand(argv);
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs of blanks and line ends as one space.
std::string flattened(const std::string &text)
{
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The README's section `heading`, from the first mention of `from` to the
// next section; empty when either is missing.
std::string readmePart(const char *heading, const char *from)
{
    const std::string readme = readFile(testcommon::sourceFile(README_PATH));
    size_t start = readme.find(std::string("\n") + heading + "\n");
    if (start == std::string::npos)
        return "";
    const size_t end = std::min(readme.find("\n## ", start + 1), readme.size());
    start = readme.find(from, start);
    return start < end ? readme.substr(start, end - start) : "";
}

// Every match of `pattern`'s first group in `text`.
std::set<std::string> matches(const std::string &text, const std::string &pattern)
{
    std::set<std::string> found;
    const std::regex expression(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it)
        found.insert((*it)[1].str());
    return found;
}

// What the README's part on a program names: the operations of its example
// command lines, its options, the registry types and the exit codes.
struct Named {
    std::set<std::string> operations, options, types, exitCodes;
};
Named namedIn(const std::string &part, const std::string &program)
{
    Named named;
    named.operations = matches(part, "\\n\\S*/" + program + " +([a-z]+) ");
    named.options = matches(part, "(?:^|[\\s\\[(`|])(/[a-z]{1,2}|--[a-z][a-z0-9-]*)(?=[\\s\\])`|,.]|$)");
    named.types = matches(part, "\\b(REG_[A-Z_]+)\\b");
    const std::string flat = flattened(part);
    const size_t exit = flat.find("Exit code");
    if (exit != std::string::npos)
        named.exitCodes =
            matches(flat.substr(exit, flat.find('.', exit) - exit), "\\b([0-9]+) (?:on|once|for|when)\\b");
    return named;
}

// A manual page as man shows it, in one long line per paragraph; formatted
// once per page.
std::string rendered(const std::string &page)
{
    static std::map<std::string, std::string> formatted;
    auto known = formatted.find(page);
    if (known != formatted.end())
        return known->second;
    auto run = runCommand({"env", "MANWIDTH=1000", "man", "--nh", "--nj", "-E", "UTF-8", "-l", page});
    return formatted[page] = run.exitCode == 0 ? joined(run) : "";
}

// The lines of a rendered page's section `heading`.
std::string pageSection(const std::string &text, const std::string &heading)
{
    const size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return "";
    const std::regex nextHeading("\\n[A-Z][A-Z ]+\\n");
    std::smatch next;
    const std::string rest = text.substr(start + heading.size() + 2);
    return std::regex_search(rest, next, nextHeading) ? rest.substr(0, next.position(0)) : rest;
}

// True when `word` (letters, digits, '-' and '/' alone) stands in `text` as
// a word of its own.
bool hasWord(const std::string &text, const std::string &word)
{
    return std::regex_search(text, std::regex("(^|[\\s\\[|(,])" + word + "(?=[\\s\\]|),.]|$)"));
}

TEST_F(InstalledPackage, LintianFindsNoErrorOrWarning)
{
    if (!installedOnPath("lintian"))
        GTEST_SKIP() << "lintian is not installed (tools/install-deps.sh --wine installs it)";
    auto run = runCommand({"lintian", "--fail-on", "error,warning", package().string()});
    std::string findings;
    for (const std::string &line : run.lines)
        if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0)
            findings += line + "\n";
    EXPECT_EQ(findings, "");
    EXPECT_EQ(run.exitCode, 0) << joined(run);
}

// The library lives in a folder of its own that no linker path names, so
// there is nothing for ldconfig to do, and nothing else to run on install.
TEST_F(InstalledPackage, RunsNoMaintainerScripts)
{
    const fs::path control = folder() / "control";
    auto extracted = runCommand({"dpkg-deb", "--control", package().string(), control.string()});
    ASSERT_EQ(extracted.exitCode, 0) << joined(extracted);
    std::set<std::string> files;
    for (const auto &entry : fs::directory_iterator(control))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"control", "md5sums"}));
}

TEST_F(InstalledPackage, EveryProgramHasAPageThatManFormatsWithoutWarnings)
{
    std::set<std::string> documented;
    for (const Program &program : kPrograms) {
        SCOPED_TRACE(program.name);
        ASSERT_TRUE(fs::exists(installed(program.page)));
        documented.insert(program.name);
        // --warnings=w: every warning groff has (groff -ww).
        auto run = errorsOf({"man", "--warnings=w", "-E", "UTF-8", "-l", installed(program.page)});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(joined(run), "");
        const std::string text = rendered(installed(program.page));
        EXPECT_NE(pageSection(text, "NAME").find(std::string(program.name) + " - "), std::string::npos) << text;
    }
    std::set<std::string> programs;
    for (const auto &entry : fs::directory_iterator(root() / "usr/bin"))
        programs.insert(entry.path().filename().string());
    EXPECT_EQ(programs, documented);
}

// What the README tells of a program's command line, its page tells too.
TEST_F(InstalledPackage, PagesCoverWhatTheReadmeTellsOfEachCommandLine)
{
    for (const Program &program : kPrograms) {
        if (!program.readmeSection)
            continue;
        SCOPED_TRACE(program.name);
        const std::string part = readmePart(program.readmeSection, program.readmeFrom);
        ASSERT_FALSE(part.empty()) << "the README has no section \"" << program.readmeSection << "\" that names "
                                   << program.readmeFrom;
        const Named named = namedIn(part, program.name);
        ASSERT_FALSE(named.options.empty()) << part;
        ASSERT_FALSE(named.exitCodes.empty()) << part;

        const std::string text = rendered(installed(program.page));
        ASSERT_FALSE(text.empty());
        const std::string synopsis = pageSection(text, "SYNOPSIS");
        for (const std::string &operation : named.operations)
            EXPECT_NE(synopsis.find(std::string(program.name) + " " + operation + " "), std::string::npos)
                << "operation " << operation << " is not in the synopsis:\n"
                << synopsis;
        for (const std::string &option : named.options)
            EXPECT_TRUE(hasWord(text, option)) << "option " << option << " is not in the page";
        for (const std::string &type : named.types)
            EXPECT_TRUE(hasWord(pageSection(text, "TYPES"), type)) << "type " << type << " is not under TYPES";
        const std::string exitStatus = pageSection(text, "EXIT STATUS");
        for (const std::string &code : named.exitCodes)
            EXPECT_TRUE(std::regex_search(exitStatus, std::regex("(^|\\n) +" + code + " ")))
                << "exit code " << code << " is not under EXIT STATUS:\n"
                << exitStatus;
    }
}

// Debian compresses with gzip -9n: no file name and no time in the header,
// so that the same page always gives the same bytes.
TEST_F(InstalledPackage, PagesAndChangelogAreCompressedAsDebianDoes)
{
    std::vector<std::string> files = {"usr/share/doc/" PACKAGE_NAME "/changelog.gz"};
    for (const Program &program : kPrograms)
        files.push_back(program.page);
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        const std::string bytes = readFile(installed(file));
        ASSERT_GE(bytes.size(), 18u);
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
        EXPECT_EQ(byte(0), 0x1f);
        EXPECT_EQ(byte(1), 0x8b);
        EXPECT_EQ(byte(3) & 0x08, 0) << "the header holds a file name";
        EXPECT_EQ(byte(4) | byte(5) | byte(6) | byte(7), 0) << "the header holds a time";
        EXPECT_EQ(byte(8), 2) << "not compressed at the highest level";
        EXPECT_EQ(runCommand({"gzip", "-t", installed(file)}).exitCode, 0);
    }
    const std::string changelog =
        runCommand({"zcat", installed("usr/share/doc/" PACKAGE_NAME "/changelog.gz")}).lines.at(0);
    auto version = runCommand({"dpkg-deb", "-f", package().string(), "Version"});
    ASSERT_EQ(version.exitCode, 0);
    EXPECT_EQ(changelog.rfind(PACKAGE_NAME " (" + version.lines.at(0) + ") ", 0), 0u) << changelog;
}

TEST_F(InstalledPackage, DesktopEntryValidates)
{
    if (!installedOnPath("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
    auto run = runCommand({"desktop-file-validate", installed("usr/share/applications/orbitview.desktop")});
    EXPECT_EQ(run.exitCode, 0) << joined(run);
    EXPECT_EQ(joined(run), "");
}

// orbitview's entry for software centres, as AppStream's own validator judges
// it offline: no error, warning or remark.
TEST_F(InstalledPackage, MetainfoValidates)
{
    if (!installedOnPath("appstreamcli"))
        GTEST_SKIP() << "appstreamcli is not installed (package appstream)";
    auto run = runCommand({"appstreamcli", "validate", "--no-net", "--strict", installed(kMetainfo)});
    std::string issues;
    for (const std::string &line : run.lines)
        if (line.size() > 2 && line[1] == ':' && std::string("EWI").find(line[0]) != std::string::npos)
            issues += line + "\n";
    EXPECT_EQ(issues, "");
    EXPECT_EQ(run.exitCode, 0) << joined(run);
}

// The metainfo speaks of what the package holds: its file is named by its id,
// it launches the package's desktop entry, its release is the package's
// version, and its screenshot is the picture tools/run.sh saves (orbitview.png,
// the window's 512x384 client area).
TEST_F(InstalledPackage, MetainfoNamesTheEntryTheReleaseAndTheScreenshot)
{
    const std::string text = readFile(installed(kMetainfo));
    auto element = [&](const std::string &pattern) {
        std::smatch found;
        return std::regex_search(text, found, std::regex(pattern)) ? found[1].str() : std::string("<none>");
    };
    EXPECT_EQ(element("<id>([^<]*)</id>") + ".metainfo.xml", fs::path(kMetainfo).filename().string());
    const std::string launched = element("<launchable type=\"desktop-id\">([^<]*)</launchable>");
    EXPECT_TRUE(fs::exists(root() / "usr/share/applications" / launched)) << launched;
    auto version = runCommand({"dpkg-deb", "-f", package().string(), "Version"});
    ASSERT_EQ(version.exitCode, 0);
    EXPECT_EQ(element("<release version=\"([^\"]*)\""), version.lines.at(0));
    EXPECT_EQ(element("<image type=\"source\" (width=\"\\d+\" height=\"\\d+\")"), "width=\"512\" height=\"384\"");
    EXPECT_EQ(element("<image [^>]*>https://[^<]*/([^/<]*)</image>"), "orbitview.png");
    EXPECT_EQ(element("<content_rating type=\"([^\"]*)\""), "oars-1.1");
}

// The entry starts a program of the package, with an icon of the package in
// the hicolor theme at both sizes.
TEST_F(InstalledPackage, DesktopEntryStartsOrbitviewWithItsIcon)
{
    std::ifstream entry(installed("usr/share/applications/orbitview.desktop"));
    ASSERT_TRUE(entry);
    std::string exec, icon;
    for (std::string line; std::getline(entry, line);) {
        if (line.rfind("Exec=", 0) == 0)
            exec = line.substr(5, line.find(' ') == std::string::npos ? std::string::npos : line.find(' ') - 5);
        if (line.rfind("Icon=", 0) == 0)
            icon = line.substr(5);
    }
    EXPECT_EQ(exec, "orbitview");
    EXPECT_TRUE(fs::exists(root() / "usr/bin" / exec)) << exec;
    ASSERT_EQ(icon, "orbitview");
    for (uint32_t size : {48u, 256u}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const std::string path = installed("usr/share/icons/hicolor/" + folder + "/apps/" + icon + ".png");
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(testpackage::pngSize(path, width, height)) << path;
        EXPECT_EQ(width, size) << path;
        EXPECT_EQ(height, size) << path;
    }
}

} // namespace
