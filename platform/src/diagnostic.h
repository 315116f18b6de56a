// Where the layer's own lines go (traces, the display that cannot be opened,
// message boxes without a display): the standard error the process had when
// the layer was loaded, through a private duplicate of it. A process started
// with descriptor 2 closed gets nothing: the first file anyone opens takes
// descriptor 2, and the layer's lines would otherwise land in that file.
#ifndef PLAT_DIAGNOSTIC_H
#define PLAT_DIAGNOSTIC_H

#include <cstddef>

// Writes `length` bytes in one write, or nothing when there is no standard
// error to write to.
void platWriteDiagnostic(const char *text, size_t length);

// printf-style; one write per call.
void platPrintDiagnostic(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
