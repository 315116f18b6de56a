// What the fuzz targets share: the entry point that libFuzzer (or the corpus
// replayer) calls, a check that ends the run on a broken property, a reader
// that takes the input apart, and one temporary layer root per process.
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include "common/temp_root.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Reports a property that does not hold and aborts: libFuzzer keeps the input
// as a crash, the replayer's test fails.
[[noreturn]] inline void fuzzFail(const char *condition, const char *file, int line, const std::string &detail)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : fuzzFail(#condition, __FILE__, __LINE__, std::string()))
#define FUZZ_CHECK_MSG(condition, detail) ((condition) ? (void)0 : fuzzFail(#condition, __FILE__, __LINE__, (detail)))

// Takes an input apart from its start; past the end every read gives zeros
// or empty texts.
class FuzzReader {
public:
    FuzzReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Four bytes, least significant first.
    uint32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(byte()) << (8 * i);
        return value;
    }
    // At most `count` bytes.
    std::string bytes(size_t count)
    {
        const size_t left = at_ < size_ ? size_ - at_ : 0;
        const size_t taken = count < left ? count : left;
        std::string text(reinterpret_cast<const char *>(data_) + at_, taken);
        at_ += taken;
        return text;
    }
    // The bytes up to `end` (which is skipped) or to the end of the input.
    std::string until(char end)
    {
        std::string text;
        while (at_ < size_ && static_cast<char>(data_[at_]) != end)
            text += static_cast<char>(data_[at_++]);
        if (at_ < size_)
            ++at_;
        return text;
    }
    std::string rest() { return bytes(size_); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// The layer's root for this process: a temporary folder made on first use
// and removed at exit.
inline const testcommon::TempRoot &fuzzRoot()
{
    static testcommon::TempRoot root;
    return root;
}

#endif
