#include "cli/CliOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/CliPlatform.h"
#include "file/TextCodec.h"

namespace {
std::FILE* out = stdout;
// Started with stdout closed: what the command prints is held here, and having printed
// anything at all is the failure.
bool closedAtStart = false;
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

void PrepareCliOutput() {
    if (!HoldClosedStdout()) return;
    // The result is kept aside, to be reported as not delivered.
    closedAtStart = true;
    if (std::FILE* f = std::tmpfile()) out = f;
}

std::FILE* CliOut() {
    return out;
}

std::unique_ptr<ModuleLine> MakeCliLine() {
    auto line = std::make_unique<ModuleLine>();
    line->port.SetDiagnosticSink([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    });
    return line;
}

bool CliOutputFailed(std::string* why) {
    bool failed = false;
    if (closedAtStart) {
        std::fflush(out);
        failed = out != stdout && std::ftell(out) > 0;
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
    // Closing reports what a file system defers to the close.
    errno = 0;
    if (std::fclose(out) != 0) {
        why = ReasonOf(errno);
        return false;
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

StderrProgress::StderrProgress() : tty_(StderrIsTerminal()) {}

void StderrProgress::show(const std::string& text, int speed, int address) {
    if (tty_) {
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        open_ = true;
    } else if (speed != lastSpeed_ || address % 32 == 1) {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    lastSpeed_ = speed;
    std::fflush(stderr);
}

void StderrProgress::end() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
}
