// The conformance suite on both sides: each program of tests/conformance runs
// natively on our layer and, cross-built, under Wine, and both must pass
// the same cases. A case that carries a Wine-difference marker passes under
// Wine only by failing as its marker says. Each program's row (cases run,
// passed and marked on each side) goes to the file CONFORMANCE_REPORT names,
// which the Wine stage prints at its end.
#include "wine_support.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using winestage::wine;

// What one run of a GoogleTest program printed, counted.
struct Outcome {
    int exitCode = -1;
    std::set<std::string> run;    // cases started
    std::set<std::string> passed; // cases that ended OK
    int marked = 0;               // Wine differences that failed as marked
    std::string output;
};

// The case name after a GoogleTest status tag, up to the space before its
// time ("Suite.Name (3 ms)").
std::string caseAfter(const std::string &line, size_t tagEnd)
{
    std::string name = line.substr(tagEnd);
    size_t start = name.find_first_not_of(' ');
    name = start == std::string::npos ? "" : name.substr(start);
    return name.substr(0, name.find(' '));
}

Outcome outcomeOf(const std::string &output, int exitCode)
{
    Outcome outcome;
    outcome.exitCode = exitCode;
    outcome.output = output;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("[ RUN      ]", 0) == 0)
            outcome.run.insert(caseAfter(line, 12));
        else if (line.rfind("[       OK ]", 0) == 0)
            outcome.passed.insert(caseAfter(line, 12));
        else if (line.rfind("[ WINE DIFF ]", 0) == 0 && line.find("expected failure") != std::string::npos)
            ++outcome.marked;
    }
    return outcome;
}

// The programs the build made: CONFORMANCE_PROGRAMS lists "name=native path"
// pairs, separated by commas, each path relative to the build tree.
std::vector<std::pair<std::string, std::string>> programs()
{
    std::vector<std::pair<std::string, std::string>> list;
    std::stringstream entries(CONFORMANCE_PROGRAMS);
    for (std::string entry; std::getline(entries, entry, ',');) {
        size_t equals = entry.find('=');
        if (equals != std::string::npos)
            list.emplace_back(entry.substr(0, equals), testcommon::builtFile(entry.substr(equals + 1).c_str()));
    }
    return list;
}

Outcome runNative(const std::string &path)
{
    int code = -1;
    std::string out = winestage::runCommand({testcommon::sourceFile(CONFORMANCE_RUN_NATIVE), path}, 240, &code);
    return outcomeOf(out, code);
}

Outcome runUnderWine(const std::string &name)
{
    int code = -1;
    std::string out = wine().run({wine().exe("tests/conformance/" + name + ".exe").string()}, 240, &code);
    return outcomeOf(out, code);
}

// One row of the report: the program, then cases passed of cases run on
// our layer and under Wine, and how many of Wine's passed as marked
// differences.
void report(const std::string &name, const Outcome &ours, const Outcome &theirs)
{
    char row[200];
    std::snprintf(row, sizeof row, "%-26s our layer %3zu of %3zu passed   Wine %3zu of %3zu passed (%d marked)\n",
                  name.c_str(), ours.passed.size(), ours.run.size(), theirs.passed.size(), theirs.run.size(),
                  theirs.marked);
    std::printf("%s", row);
    if (const char *file = std::getenv("CONFORMANCE_REPORT")) {
        std::ofstream(file, std::ios::app) << row;
    }
}

std::string listed(const std::set<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += "\n  " + name;
    return text;
}

class Conformance : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(Conformance, EveryCasePassesOnOurLayerAndUnderWine)
{
    if (!wine().problem.empty())
        FAIL() << wine().problem;
    const auto &[name, nativePath] = GetParam();
    Outcome ours = runNative(nativePath);
    Outcome theirs = runUnderWine(name);
    report(name, ours, theirs);

    EXPECT_FALSE(ours.run.empty()) << "no case ran on our layer:\n" << ours.output;
    EXPECT_EQ(ours.exitCode, 0) << ours.output;
    EXPECT_EQ(ours.passed, ours.run) << "failed on our layer:" << ours.output;
    EXPECT_EQ(theirs.exitCode, 0) << theirs.output;
    EXPECT_EQ(theirs.passed, theirs.run) << "failed under Wine:" << theirs.output;

    std::set<std::string> onlyOurs, onlyTheirs;
    for (const std::string &c : ours.run)
        if (!theirs.run.count(c))
            onlyOurs.insert(c);
    for (const std::string &c : theirs.run)
        if (!ours.run.count(c))
            onlyTheirs.insert(c);
    EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty())
        << "cases run on one side only; ours:" << listed(onlyOurs) << "\nWine's:" << listed(onlyTheirs);
}

INSTANTIATE_TEST_SUITE_P(Programs, Conformance, ::testing::ValuesIn(programs()),
                         [](const auto &info) { return info.param.first; });

} // namespace
