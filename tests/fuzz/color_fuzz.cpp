// Fuzz target: the user's colours that the static-colour give-back reads.
// Part one parses the input, up to its first NUL, as a colour text: the
// colour has a top byte of 0, and each component is the low 8 bits of the
// number read there ("%ld", a run of blanks between), 0 once a number is
// missing; numbers past 18 digits are not compared (the C library's reading
// of them is its own). Part two writes values of any type and bytes under
// "Control Panel\Colors" in a real store and reads them back as the give-back
// does: a REG_SZ that fits 64 bytes with its terminator replaces its
// element's colour by the colour of its text, anything else leaves it.
//
// Input for part two: a byte of element count (modulo 26), then at most 64
// records of an element byte (modulo 25), a type byte (below 0x80 its value
// modulo 12, else the next four bytes), a length byte (modulo 128) and the
// bytes.
#include "fuzz_support.h"

#include "toolkit/palette.h"

#include <windows.h>

#include <cctype>
#include <map>

namespace {

const char kColorsKey[] = "Control Panel\\Colors";
constexpr COLORREF kUntouched = 0x5A5A5A5A; // a top byte no parsed colour has
constexpr int kMaxRecords = 64;             // every write syncs the store

// The components a "%ld %ld %ld" scan reads from `text`, each with whether
// it may be compared (read and of at most 18 significant digits).
struct ScannedColor {
    long component[3] = {0, 0, 0};
    bool comparable[3] = {true, true, true};
};

// Reads up to three numbers as the scan does: blanks skipped, an optional
// sign, decimal digits; the first that is not there ends it.
ScannedColor fuzzScanColor(const std::string &text)
{
    ScannedColor scanned;
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
            break;
        unsigned long long value = 0;
        int significant = 0;
        for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
            if (significant > 0 || text[at] != '0')
                ++significant;
            if (significant <= 18)
                value = value * 10 + static_cast<unsigned long long>(text[at] - '0');
        }
        scanned.comparable[i] = significant <= 18;
        const long magnitude = static_cast<long>(value);
        scanned.component[i] = negative ? -magnitude : magnitude;
    }
    return scanned;
}

// Checks one parse against the scan model.
void fuzzCheckParse(const std::string &text)
{
    const COLORREF color = wtParseUserColor(text.c_str());
    FUZZ_CHECK_MSG((color >> 24) == 0, text);
    const ScannedColor scanned = fuzzScanColor(text);
    for (int i = 0; i < 3; ++i) {
        if (!scanned.comparable[i])
            continue;
        const unsigned expected = static_cast<unsigned long>(scanned.component[i]) & 0xFF;
        FUZZ_CHECK_MSG(((color >> (8 * i)) & 0xFF) == expected,
                       "\"" + text + "\" component " + std::to_string(i) + " of " + std::to_string(color));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    fuzzCheckParse(input.substr(0, input.find('\0')));

    fuzzRoot();
    RegDeleteKeyA(HKEY_CURRENT_USER, kColorsKey);
    HKEY key = nullptr;
    FUZZ_CHECK(RegCreateKeyExA(HKEY_CURRENT_USER, kColorsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr) == ERROR_SUCCESS);
    FuzzReader reader(data, size);
    const int count = reader.byte() % 26;
    std::map<int, std::pair<DWORD, std::string>> written; // the last value of each element
    for (int record = 0; record < kMaxRecords && !reader.empty(); ++record) {
        const int element = reader.byte() % 25;
        const uint8_t selector = reader.byte();
        const DWORD type = selector < 0x80 ? selector % 12 : reader.word();
        const std::string bytes = reader.bytes(reader.byte() % 128);
        FUZZ_CHECK(RegSetValueExA(key, elementNames[element], 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                                  static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS);
        written[element] = {type, bytes};
    }
    RegCloseKey(key);

    COLORREF colors[25];
    for (COLORREF &color : colors)
        color = kUntouched;
    FUZZ_CHECK(wtReadUserColors(colors, count) == 1);
    for (int i = 0; i < 25; ++i) {
        COLORREF expected = kUntouched;
        auto found = written.find(i);
        if (i < count && found != written.end() && found->second.first == REG_SZ) {
            const std::string &bytes = found->second.second;
            const bool fits = bytes.size() < 64 || (bytes.size() == 64 && bytes.back() == '\0');
            if (fits)
                expected = wtParseUserColor(bytes.substr(0, bytes.find('\0')).c_str());
        }
        FUZZ_CHECK_MSG(colors[i] == expected, "element " + std::to_string(i) + ": " + std::to_string(colors[i]) +
                                                  " for " + std::to_string(expected));
    }
    return 0;
}
