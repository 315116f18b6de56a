/*
 * advapi32: the registry.
 */
#ifndef W32_REGISTRY_H
#define W32_REGISTRY_H

#include "types.h"

typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

/* The predefined root keys. Every path is opened below one of them with RegOpenKeyExA or
   RegCreateKeyExA. */
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
/* KEY_READ is 0x20000 plus query value, enumerate sub keys and notify (0x1 | 0x8 | 0x10 = 0x19).
   KEY_WRITE is 0x20000 plus set value and create sub key (0x2 | 0x4 = 0x6). */
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
/* Contains all five single rights above (0x1F) and further bits besides. */
#define KEY_ALL_ACCESS 0xF003F

/* Value types are distinct numbers, not bits, so each value has exactly one type. */
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

/* An operation on a handle whose key has been deleted meanwhile. */
#define ERROR_KEY_DELETED 1018L

/* Values for the options argument of RegCreateKeyExA. */
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
/* RegCreateKeyExA writes one of these through its disposition pointer, telling whether the key was
   newly made or already there. */
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

W32_BEGIN_DECLS

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                            LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
/* size works both ways: on entry it holds the buffer's byte count, and on return the value's byte
   count. */
LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
LONG WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName);
LONG WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey);
/* Enumeration walks index 0, 1, 2 and so on until the returned code stops being zero. */
LONG WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                          LPDWORD classSize, LPFILETIME lastWriteTime);
LONG WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                          LPBYTE data, LPDWORD dataSize);
LONG WINAPI RegFlushKey(HKEY key);
LONG WINAPI RegCloseKey(HKEY key);

W32_END_DECLS

#endif
