// Lists a folder of `small` files and one of `large` files through
// FindFirstFileA and FindNextFileA, as the INF clean-up does, against a
// reference that does the host's share of the same work straight on POSIX
// (read the folder, sort the names, stat each), measured in the same run.
// Prints the layer's cost per entry as a ratio of the reference's at each
// size, and how that ratio grows from the small folder to the large one
// (1.0: an entry costs the layer the same however many there are). Long
// names, so that each entry needs a short name of its own.
#include <windows.h>
#include <w32test.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes <root>/drive_c/<name> with `count` files named like Windows' copies
// of driver INF files, but long.
void makeFolder(const fs::path &root, const std::string &name, int count)
{
    fs::path folder = root / "drive_c" / name;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        std::ofstream(folder / ("oem" + std::to_string(i) + " driver setup.inf")) << "Provider=Microsoft\r\n";
}

// The whole listing through the layer; the number of entries.
long listThroughLayer(const std::string &pattern)
{
    WIN32_FIND_DATAA data;
    long entries = 0;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do
            ++entries;
        while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return entries;
}

// The host's share of a listing: the names read, sorted and each one stat'ed.
long listOnHost(const fs::path &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    long entries = 0;
    struct stat info;
    for (const std::string &name : names)
        entries += stat((folder / name).c_str(), &info) == 0;
    return entries;
}

// Seconds for one run of `work`.
double timed(const std::function<long()> &work, long &entries)
{
    auto start = std::chrono::steady_clock::now();
    entries = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Costs {
    long entries = 0;
    double layer = 1e9;     // best seconds per entry through the layer
    double reference = 1e9; // best seconds per entry on the host
};

// Best per-entry costs over `rounds` alternating runs of both listings.
Costs measure(const fs::path &root, const std::string &name, int rounds)
{
    Costs costs;
    const std::string pattern = "C:\\" + name + "\\oem*.inf";
    const fs::path folder = root / "drive_c" / name;
    for (int round = 0; round < rounds; ++round) {
        long layerEntries = 0, hostEntries = 0;
        double layer = timed([&] { return listThroughLayer(pattern); }, layerEntries);
        double host = timed([&] { return listOnHost(folder); }, hostEntries);
        costs.entries = layerEntries == hostEntries ? layerEntries : -1;
        costs.layer = std::min(costs.layer, layer / std::max(layerEntries, 1L));
        costs.reference = std::min(costs.reference, host / std::max(hostEntries, 1L));
    }
    return costs;
}

} // namespace

int main(int argc, char **argv)
{
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    std::string pattern = (fs::temp_directory_path() / "listing-bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    w32testSetRoot(root.c_str());
    makeFolder(root, "Small", small);
    makeFolder(root, "Large", large);

    const Costs smallCosts = measure(root, "Small", rounds);
    const Costs largeCosts = measure(root, "Large", rounds);
    const double smallRatio = smallCosts.layer / smallCosts.reference;
    const double largeRatio = largeCosts.layer / largeCosts.reference;
    for (const Costs *c : {&smallCosts, &largeCosts})
        std::printf("%6ld entries: %.2f us per entry through the layer, %.2f us on the host: ratio %.2f\n", c->entries,
                    c->layer * 1e6, c->reference * 1e6, c->layer / c->reference);
    std::printf("growth of the ratio from %d to %d entries: %.2f\n", small, large, largeRatio / smallRatio);

    w32testSetRoot(nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return smallCosts.entries == small && largeCosts.entries == large ? 0 : 1;
}
