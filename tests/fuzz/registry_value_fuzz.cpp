// Fuzz target: RegistryKey::ReadString on whatever a real store holds. The
// input is a run of operations on one key of a store in a temporary root:
// values of any type and bytes written with RegSetValueExA, deleted, read
// through a RegistryKey, and the object made anew. Each read is checked
// against a model of the store and of the object's one-entry cache: a text
// only from a REG_SZ of at most 512 bytes, ending at its first NUL or its
// last byte; an empty text on failure; a non-empty name read just before
// (same spelling) answered from the cache.
//
// Input: operations (at most 200), each a byte (its value modulo 4) and its
// arguments:
//   0 write: name, type, two bytes of length (low 11 bits), that many bytes
//   1 read: name
//   2 delete: name
//   3 make the RegistryKey anew
// A name is a byte of length (modulo 8) and that many bytes, each one of
// "aAbB\ 1" or the byte 0xE9 (e acute). A type is a byte: below 0x80 its
// value modulo 12, else the next four bytes, least significant first.
#include "fuzz_support.h"

#include "registry_key.h"

#include <windows.h>

#include <map>
#include <memory>

namespace {

const char kKeyPath[] = "Software\\Fuzz\\Values";
// Operations per input: every write syncs the store, and a slow disk must
// not make an input time out.
constexpr int kMaxOperations = 200;
const char kNameCharacters[] = "aAbB\\ 1\xe9";

// A value as the store should hold it.
struct StoredValue {
    DWORD type;
    std::string bytes;
};

// ASCII letters folded, as the store compares value names.
std::string fuzzFoldName(const std::string &name)
{
    std::string folded = name;
    for (char &c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// Reads a value name of the input.
std::string fuzzReadName(FuzzReader &reader)
{
    const size_t length = reader.byte() % 8;
    std::string name;
    for (size_t i = 0; i < length; ++i)
        name += kNameCharacters[reader.byte() % (sizeof kNameCharacters - 1)];
    return name;
}

// Reads a value type of the input.
DWORD fuzzReadType(FuzzReader &reader)
{
    const uint8_t selector = reader.byte();
    return selector < 0x80 ? selector % 12 : reader.word();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzRoot();
    // Every input starts on a key without values.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKeyPath);
    std::unique_ptr<RegistryKey> key(new RegistryKey(kKeyPath, RegistryKey::CreateIfMissing, HKEY_LOCAL_MACHINE));
    FUZZ_CHECK(key->key != nullptr);

    std::map<std::string, StoredValue> store; // by folded name
    bool cached = false;
    std::string cachedName, cachedText;

    FuzzReader reader(data, size);
    for (int operation = 0; operation < kMaxOperations && !reader.empty(); ++operation) {
        switch (reader.byte() % 4) {
        case 0: {
            const std::string name = fuzzReadName(reader);
            const DWORD type = fuzzReadType(reader);
            const size_t low = reader.byte();
            const size_t length = (low | reader.byte() << 8) & 0x7FF;
            const std::string bytes = reader.bytes(length);
            const LONG result =
                RegSetValueExA(key->key, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                               static_cast<DWORD>(bytes.size()));
            FUZZ_CHECK_MSG(result == ERROR_SUCCESS, "RegSetValueExA: " + std::to_string(result));
            store[fuzzFoldName(name)] = {type, bytes};
            break;
        }
        case 1: {
            const std::string name = fuzzReadName(reader);
            bool expected = false;
            std::string expectedText;
            if (!name.empty() && cached && cachedName == name) {
                expected = true;
                expectedText = cachedText;
            } else {
                cached = false;
                auto found = store.find(fuzzFoldName(name));
                if (found != store.end() && found->second.type == REG_SZ && found->second.bytes.size() <= 512) {
                    const std::string &bytes = found->second.bytes;
                    expected = true;
                    expectedText = bytes.substr(0, bytes.find('\0'));
                    cached = true;
                    cachedName = name;
                    cachedText = expectedText;
                }
            }
            std::string text = "not written";
            const bool read = key->ReadString(name.c_str(), text);
            FUZZ_CHECK_MSG(read == expected, "ReadString(\"" + name + "\")");
            FUZZ_CHECK_MSG(text == expectedText, "ReadString(\"" + name + "\") gave \"" + text + "\"");
            FUZZ_CHECK(text.size() <= 512 && text.find('\0') == std::string::npos);
            break;
        }
        case 2: {
            const std::string name = fuzzReadName(reader);
            const bool had = store.erase(fuzzFoldName(name)) > 0;
            const LONG result = RegDeleteValueA(key->key, name.c_str());
            FUZZ_CHECK_MSG((result == ERROR_SUCCESS) == had, "RegDeleteValueA: " + std::to_string(result));
            break;
        }
        default:
            key.reset(new RegistryKey(kKeyPath, 0, HKEY_LOCAL_MACHINE));
            FUZZ_CHECK(key->key != nullptr);
            cached = false;
            break;
        }
    }
    return 0;
}
