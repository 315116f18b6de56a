// The layer's own descriptor for standard error, taken when it is loaded.
#include "diagnostic.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

// A close-on-exec duplicate of descriptor 2, or -1 when the process had no
// standard error at load. Constant-initialised, so that a line written before
// the duplicate is taken goes nowhere rather than to descriptor 0.
int s_diagnosticFd = -1;

// Takes the duplicate before any other initialiser of the layer runs (they
// may open files, which would take a free descriptor 2). A program may
// close or reuse descriptor 2 later; the duplicate still names the original.
__attribute__((constructor(101))) void platTakeDiagnosticFd()
{
    if (fcntl(STDERR_FILENO, F_GETFD) != -1)
        s_diagnosticFd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
}

// Gives the duplicate back at the unload of the library that carries the
// layer (or at the process's end), after every static destructor of the
// layer has had its chance to write.
__attribute__((destructor)) void platDropDiagnosticFd()
{
    const int fd = s_diagnosticFd;
    s_diagnosticFd = -1;
    if (fd >= 0)
        close(fd);
}

} // namespace

void platWriteDiagnostic(const char *text, size_t length)
{
    if (s_diagnosticFd < 0)
        return;
    ssize_t written = write(s_diagnosticFd, text, length);
    (void)written; // a diagnostic that cannot be written is dropped
}

void platPrintDiagnostic(const char *format, ...)
{
    if (s_diagnosticFd < 0)
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string line(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(line.data(), line.size(), format, again);
        platWriteDiagnostic(line.data(), static_cast<size_t>(length));
    }
    va_end(again);
}
