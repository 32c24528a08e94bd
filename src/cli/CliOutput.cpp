#include "cli/CliOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file/TextCodec.h"

namespace {
std::FILE* out = stdout;
// Started with stdout closed: what the command prints is held here, and having printed
// anything at all is the failure.
bool closedAtStart = false;
char* held = nullptr;
std::size_t heldSize = 0;
int failedErrno = 0;

std::string ReasonOf(int err) {
    switch (err) {
        case ENOSPC:
            return "нет места на диске";
        case EPIPE:
            return "канал закрыт";
        case EBADF:
            return "стандартный вывод закрыт";
        case 0:
            return "ошибка записи";
        default:
            return std::strerror(err);
    }
}
}  // namespace

void SeparateCliOutput() {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0) {
        // Descriptor 1 is free: the next file opened (the serial port) would get it and
        // receive the result. Hold it with stderr.
        closedAtStart = true;
        dup2(STDERR_FILENO, STDOUT_FILENO);
        if (std::FILE* f = open_memstream(&held, &heldSize)) out = f;
        return;
    }
    std::FILE* f = fdopen(saved, "w");
    if (!f) {
        close(saved);
        return;
    }
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fclose(f);
        return;
    }
    out = f;
}

std::FILE* CliOut() {
    return out;
}

bool CliOutputFailed(std::string* why) {
    bool failed = false;
    if (closedAtStart) {
        std::fflush(out);
        failed = heldSize > 0;
        if (failed) failedErrno = EBADF;
    } else {
        failed = std::ferror(out) != 0;
        if (failed && failedErrno == 0) failedErrno = errno;
    }
    if (failed && why) *why = ReasonOf(failedErrno);
    return failed;
}

bool FinishCliOutput(std::string& why) {
    if (closedAtStart) return !CliOutputFailed(&why);
    errno = 0;
    if (std::fflush(out) != 0 && failedErrno == 0) failedErrno = errno;
    if (CliOutputFailed(&why)) return false;
    if (out != stdout) {
        // Closing our copy of the descriptor reports what a file system defers to the close.
        errno = 0;
        const int rc = std::fclose(out);
        out = stdout;
        if (rc != 0) {
            why = ReasonOf(errno);
            return false;
        }
    }
    return true;
}

std::string ModuleTextUtf8(std::string_view bytes) {
    std::string utf8;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80) {
            utf8 += c;
            continue;
        }
        std::string one;
        utf8 += Cp1251ToUtf8(std::string_view(&c, 1), one) ? one : std::string("\xEF\xBF\xBD");
    }
    return utf8;
}
