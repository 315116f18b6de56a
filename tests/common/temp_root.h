// A temporary root folder for the layer (registry store, drives), made for one
// test and removed after it.
#ifndef TESTS_COMMON_TEMP_ROOT_H
#define TESTS_COMMON_TEMP_ROOT_H

#include <windows.h>
#include <w32test.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testcommon {

class TempRoot {
public:
    TempRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "w32root.XXXXXX").string();
        if (char *made = mkdtemp(pattern.data()))
            path_ = made;
        w32testSetRoot(path_.c_str());
    }
    ~TempRoot()
    {
        w32testSetRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &path() const { return path_; }
    std::string store() const { return path_ + "/registry.db"; }

private:
    std::string path_;
};

} // namespace testcommon

#endif
