// Test controls: armed failures of named operations.
#include "internal.h"

#include <w32test.h>

#include <map>
#include <string>

namespace {

// Remaining armed failures per operation name; negative means "always".
std::map<std::string, int> &armedFailures()
{
    static std::map<std::string, int> failures;
    return failures;
}

} // namespace

bool platShouldFail(const char *operation)
{
    auto &failures = armedFailures();
    if (failures.empty())
        return false;
    auto it = failures.find(operation);
    if (it == failures.end() || it->second == 0)
        return false;
    if (it->second > 0)
        --it->second;
    return true;
}

extern "C" void w32testFailCalls(const char *operation, int count)
{
    if (operation)
        armedFailures()[operation] = count;
}

extern "C" void w32testResetFailures(void)
{
    armedFailures().clear();
}
