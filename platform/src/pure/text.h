// The layer's one text model. The program speaks the ANSI code page
// (Windows-1252, as a Western Win32 system has it) and UTF-16; X11 and the
// host's file system speak UTF-8. Every conversion between them, and every
// comparison that Win32 makes without regard to letter case (class names,
// file names, registry names, module names), goes through here.
// Pure: no X11, SQLite or POSIX.
#ifndef PLAT_PURE_TEXT_H
#define PLAT_PURE_TEXT_H

#include <string>
#include <string_view>

// ---- code points ----

// The UTF-16 unit of one ANSI byte. Every byte has one: the five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// C1 control of the same value, as Win32's own table has them.
char16_t pureAnsiCharToUtf16(unsigned char byte);

// The ANSI byte of a UTF-16 unit, or 0 when Windows-1252 has none.
unsigned char pureUtf16CharToAnsi(char16_t unit);

// ---- whole texts ----

std::u16string pureAnsiToUtf16(std::string_view ansi);

// Units that Windows-1252 cannot show become '?', Win32's default character.
std::string pureUtf16ToAnsi(std::u16string_view text);

// Unpaired surrogates become U+FFFD.
std::string pureUtf16ToUtf8(std::u16string_view text);

// Malformed sequences (stray or overlong bytes, surrogates, beyond U+10FFFF)
// become U+FFFD, one for each byte that starts no valid sequence.
std::u16string pureUtf8ToUtf16(std::string_view utf8);

std::string pureAnsiToUtf8(std::string_view ansi);
std::string pureUtf8ToAnsi(std::string_view utf8);

// True when `text` is well-formed UTF-8 throughout: no byte of it would
// become U+FFFD on the way to UTF-16.
bool pureIsUtf8(std::string_view text);

// True when every byte of `text` is ASCII, which reads the same in
// Windows-1252 and UTF-8: most names, converted without a detour.
bool pureIsAscii(std::string_view text);

// ISO 8859-1, the encoding of X's STRING properties and of its keysyms
// below 0x100 (never the layer's ANSI code page): characters beyond it
// become '?'.
std::string pureUtf8ToLatin1(std::string_view utf8);
std::string pureLatin1ToUtf8(std::string_view latin1);

// ---- letter case ----

// The upper case of a UTF-16 unit, as Win32 folds names: simple one-to-one
// mappings of the Latin, Greek and Cyrillic letters; everything else is
// itself. Locale plays no part (unlike toupper), so every process agrees.
char16_t pureUpperUnit(char16_t unit);

// The upper case of an ANSI byte by the same rule; a letter whose upper case
// has no ANSI byte stays itself.
unsigned char pureUpperAnsi(unsigned char byte);

std::string pureUpperAnsi(std::string_view ansi);
std::u16string pureUpperUtf16(std::u16string_view text);

// Compares two ANSI names with letter case ignored: < 0, 0 or > 0, ordered
// by their upper-case UTF-16 units (the order NTFS and the registry list).
int pureCompareNoCase(std::string_view a, std::string_view b);

// True when two ANSI names are the same with letter case ignored.
bool pureSameNoCase(std::string_view a, std::string_view b);

// The UTF-8 form of an ANSI name folded to upper case: a key under which
// names that Win32 takes as the same name meet.
std::string pureFoldedKey(std::string_view ansi);

#endif
