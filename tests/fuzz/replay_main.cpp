// Feeds saved inputs to a fuzz target without libFuzzer, so that a build
// with any compiler replays the seed corpus as a plain regression program:
//   replayer FILE|FOLDER...
// Every regular file of a folder is fed, in name order. No input at all is a
// failure: a corpus that went missing must not pass unnoticed.
#include "fuzz_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char **argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path named = argv[i];
        std::error_code error;
        if (fs::is_directory(named, error)) {
            std::vector<fs::path> folder;
            for (const fs::directory_entry &entry : fs::directory_iterator(named, error))
                if (entry.is_regular_file(error))
                    folder.push_back(entry.path());
            std::sort(folder.begin(), folder.end());
            inputs.insert(inputs.end(), folder.begin(), folder.end());
        } else if (fs::is_regular_file(named, error)) {
            inputs.push_back(named);
        } else {
            std::fprintf(stderr, "replay: no such file or folder: %s\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs\n");
        return 1;
    }
    for (const fs::path &input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 1;
        }
        std::printf("replay %s (%zu bytes)\n", input.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
