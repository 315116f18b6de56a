// The install step: the network driver's stale INF files, the data of an
// earlier installation, the driver files and the product's registry entries.
#ifndef VOSPEN_INSTALL_H
#define VOSPEN_INSTALL_H

#include <windows.h>

// Size of every module-wide path buffer, terminator included.
constexpr DWORD kPathBufferSize = 2048;

// Module-wide buffers; they keep their content from one call to the next.
// An empty `targetShortPath` or `previousShortPath` means that the folder's
// short form could not be had: nothing is copied, deleted or written there.
extern char windowsFolder[kPathBufferSize];     // the Windows folder
extern char targetShortPath[kPathBufferSize];   // short form of the target folder
extern char previousShortPath[kPathBufferSize]; // short form of the earlier folder
extern char sourcePath[kPathBufferSize];        // source of the copy being made
extern char destinationPath[kPathBufferSize];   // destination of the copy being made
extern char scanBuffer[kPathBufferSize];        // start of the INF file being scanned

// The error message of the install step, captioned "Install Error".
extern const char kInstallErrorMessage[];

// Copies `name` from the target folder into `windowsFolder` + `subfolder`,
// overwriting.
void CopyToWindowsFolder(const char *name, const char *subfolder);
// Copies `name` from the earlier folder into the target folder, overwriting.
// True when the earlier folder's file is not the only copy of that data: it
// was copied, or the earlier folder has no such file.
bool CopyFromPreviousFolder(const char *name);
// Deletes `name` in the earlier folder.
void DeleteFromPreviousFolder(const char *name);
// Deletes the network driver's INF files that Windows copied as "oem*.inf"
// (those naming "Deterministic" near their start) and the two fixed ones, in
// at most 25 passes. NT only.
void RemoveStaleInfFiles();
// Moves the product's data over from the folder that `pathValue` (the
// registry's "Path") lies in, unless that is the target folder itself. The
// earlier folder is cleared and marked safe to delete only when every data
// file in it reached the target.
void MigrateData(const char *pathValue);

// The Windows folder for a system folder text: the text before the first
// "\System" (letter case ignored) when it is not at the start, else the whole
// text. Empty when it does not fit `kPathBufferSize`.
void WindowsFolderFromSystemFolder(const char *systemFolder, char *result);

#endif
