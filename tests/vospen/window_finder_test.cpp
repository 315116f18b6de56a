// WindowFinder against real top-level windows on the display, made as another
// program makes them (a connection of their own), with chosen titles.
#include "window_finder.h"

#include <w32testsupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One window of a scene: its title (null: none) and whether it is shown.
struct SceneWindow {
    const char *title;
    bool mapped = true;
};

// One search over a scene. Windows are created in the order given, so the
// last one stands at the top of the stacking order and is listed first.
struct SearchCase {
    const char *name;
    std::vector<SceneWindow> scene;
    std::string searchText;
    BOOL allowSubstring;
    int expected; // index into scene of the window that must be found, -1: none
};

const std::string k45(45, 'x');
const std::string k49(49, 'y');

class WindowFinderTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (HWND window : windows)
            w32testDestroyForeignWindow(window);
    }

    void createScene(const std::vector<SceneWindow> &scene)
    {
        for (const SceneWindow &window : scene) {
            HWND handle = w32testCreateForeignWindow(window.title, window.mapped);
            ASSERT_NE(handle, nullptr) << "no display?";
            windows.push_back(handle);
        }
    }

    std::vector<HWND> windows;
};

std::vector<SearchCase> searchCases()
{
    static const std::string longTitle = k49 + "Z tail";
    static const std::string substringInside = k45.substr(0, 38) + " - Kestrune"; // ends at 49
    static const std::string substringBeyond = k45 + " - Kestrune";               // starts at 45, ends at 56
    return {
        {"PrefixOtherLetterCase", {{"Other window"}, {" - KESTRUNE proxy"}}, " - Kestrune", FALSE, 1},
        {"WholeTitleEqual", {{"Kestrune"}}, "kestrune", FALSE, 0},
        {"TitleShorterThanSearch", {{" - Kest"}}, " - Kestrune", FALSE, -1},
        {"SubstringRefusedWithoutOption", {{"Proxy - Kestrune"}}, " - Kestrune", FALSE, -1},
        {"SubstringAcceptedWithOption", {{"Proxy - Kestrune"}}, " - Kestrune", TRUE, 0},
        {"SubstringLetterCaseCounts", {{"Proxy - KESTRUNE"}}, " - Kestrune", TRUE, -1},
        {"SubstringWithinFirst49", {{substringInside.c_str()}}, " - Kestrune", TRUE, 0},
        {"SubstringBeyond49", {{substringBeyond.c_str()}}, " - Kestrune", TRUE, -1},
        {"PrefixOf49Matches", {{longTitle.c_str()}}, k49, FALSE, 0},
        {"PrefixPast49Fails", {{longTitle.c_str()}}, k49 + "Z", FALSE, -1},
        {"EmptySearchFirstWithText", {{"First with text"}, {nullptr}, {""}}, "", FALSE, 0},
        {"WindowWithoutTextNeverMatches", {{nullptr}, {""}}, "", TRUE, -1},
        {"HiddenWindowIncluded", {{"Hidden - Kestrune", false}}, "hidden", FALSE, 0},
        {"TopOfStackWins", {{"Match lower"}, {"Match upper"}}, "match", FALSE, 1},
        {"TopOfStackWinsEvenWhenHidden", {{"Match shown"}, {"Match hidden", false}}, "MATCH", FALSE, 1},
        {"PrefixBeatsLaterSubstringOnlyByOrder", {{"Kestrune first"}, {"Setup Kestrune"}}, "Kestrune", TRUE, 1},
        {"NoMatch", {{"Editor"}, {"Terminal"}}, "Kestrune", TRUE, -1},
        {"OverlongSearchText", {{longTitle.c_str()}}, std::string(4000, 'y'), TRUE, -1},
    };
}

TEST_F(WindowFinderTest, SearchesFollowTheMatchRules)
{
    for (const SearchCase &c : searchCases()) {
        SCOPED_TRACE(c.name);
        createScene(c.scene);
        WindowFinder finder;
        finder.foundWindow = reinterpret_cast<HWND>(1); // every search sets it
        bool found = finder.FindByTitle(c.searchText.c_str(), c.allowSubstring);
        if (c.expected < 0) {
            EXPECT_FALSE(found);
            EXPECT_EQ(finder.foundWindow, nullptr);
        } else {
            EXPECT_TRUE(found);
            EXPECT_EQ(finder.foundWindow, windows[c.expected]);
        }
        TearDown();
        windows.clear();
    }
}

TEST_F(WindowFinderTest, LaterSearchWithoutMatchClearsTheFoundWindow)
{
    createScene({{" - Kestrune"}});
    WindowFinder finder;
    ASSERT_TRUE(finder.FindByTitle(" - kestrune", FALSE));
    EXPECT_EQ(finder.foundWindow, windows[0]);
    EXPECT_FALSE(finder.FindByTitle("Nothing like it", TRUE));
    EXPECT_EQ(finder.foundWindow, nullptr);
}

TEST_F(WindowFinderTest, NullSearchTextSearchesLikeTheEmptyText)
{
    createScene({{"Has text"}, {nullptr}});
    WindowFinder finder;
    EXPECT_TRUE(finder.FindByTitle(nullptr, FALSE));
    EXPECT_EQ(finder.foundWindow, windows[0]);
}

TEST_F(WindowFinderTest, MatchTitleAnswersTheEnumeration)
{
    createScene({{"Proxy - Kestrune"}, {nullptr}});
    TitleSearch search;
    search.searchText = "proxy";
    search.allowSubstring = FALSE;
    // A window without text: go on, nothing found.
    EXPECT_EQ(WindowFinder::MatchTitle(windows[1], reinterpret_cast<LPARAM>(&search)), TRUE);
    EXPECT_EQ(search.found, nullptr);
    // A stale window reads as one without text.
    HWND stale = w32testCreateForeignWindow("Proxy stale", TRUE);
    w32testDestroyForeignWindow(stale);
    EXPECT_EQ(WindowFinder::MatchTitle(stale, reinterpret_cast<LPARAM>(&search)), TRUE);
    EXPECT_EQ(search.found, nullptr);
    // A match: stop, and remember the window.
    EXPECT_EQ(WindowFinder::MatchTitle(windows[0], reinterpret_cast<LPARAM>(&search)), FALSE);
    EXPECT_EQ(search.found, windows[0]);
}

} // namespace
