// Temporary folders for one test: a plain one, and one that is the layer's
// root (registry store, drives) while it lives. Both are removed, with all
// that is in them, at the end of their scope.
#ifndef TESTS_COMMON_TEMP_ROOT_H
#define TESTS_COMMON_TEMP_ROOT_H

#include <windows.h>
#include <w32test.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace testcommon {

// A fresh folder in `parent` (the system's temporary folder when empty),
// named `prefix`, a dash and six random characters. No dot: a module's title
// is cut at the last dot of its path. Empty path() when none could be made.
class TempFolder {
public:
    explicit TempFolder(const char *prefix = "w32test", const std::filesystem::path &parent = {})
    {
        const std::filesystem::path in = parent.empty() ? std::filesystem::temp_directory_path() : parent;
        std::string pattern = (in / prefix).string() + "-XXXXXX";
        if (char *made = mkdtemp(pattern.data()))
            path_ = made;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A temporary folder that is the layer's root until the end of its scope.
class TempRoot {
public:
    TempRoot() : path_(folder_.path().string()) { w32testSetRoot(path_.c_str()); }
    ~TempRoot() { w32testSetRoot(nullptr); }
    TempRoot(const TempRoot &) = delete;
    TempRoot &operator=(const TempRoot &) = delete;

    const std::string &path() const { return path_; }
    std::string store() const { return path_ + "/registry.db"; }

private:
    TempFolder folder_{"w32root"};
    std::string path_;
};

} // namespace testcommon

#endif
