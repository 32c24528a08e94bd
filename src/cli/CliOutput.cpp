#include "cli/CliOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/CliPlatform.h"
#include "text/CliMsg.h"

namespace {
std::FILE* out = stdout;
// Started with stdout closed: what the command prints is held here, and having printed
// anything at all is the failure.
bool closedAtStart = false;
int failedErrno = 0;

std::string ReasonOf(int err) {
    switch (err) {
        case ENOSPC:
            return Text(CliMsg::DiskFull);
        case EPIPE:
            return Text(CliMsg::PipeClosed);
        case EBADF:
            return Text(CliMsg::StdoutClosed);
        case 0:
            return Text(CliMsg::WriteError);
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

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate, nothing
// past U+10FFFF), or 0 when the byte there starts none.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[at + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
    }
    return n;
}

void AppendEscaped(std::string& out, unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
}

}  // namespace

std::string ValidUtf8Text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceAt(text, i);
        if (n == 0) {
            AppendEscaped(out, static_cast<unsigned char>(text[i++]));
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string TerminalText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x80 && Utf8SequenceAt(utf8, i) == 0) {
            // Bytes that make no character (a file name from another system): shown, not sent raw.
            AppendEscaped(out, b);
        } else if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080..U+009F: eight-bit controls, which some terminals obey as ESC sequences.
            const auto c = static_cast<unsigned char>(utf8[++i]);
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else if (b >= 0x80) {
            // A whole character: its continuation bytes are no characters of their own.
            const std::size_t n = Utf8SequenceAt(utf8, i);
            out.append(utf8.substr(i, n));
            i += n - 1;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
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
