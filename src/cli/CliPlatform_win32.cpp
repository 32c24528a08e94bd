#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>

#include "cli/CliPlatform.h"

namespace {

std::atomic<bool>* stopFlag = nullptr;

// Runs on a thread of its own that the console starts; returning TRUE keeps the process alive
// until the command has ended its step.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            if (stopFlag) stopFlag->store(false);
            return TRUE;
        default:
            return FALSE;
    }
}

std::string Utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return args;
}

void PrepareConsole() {
    // Our texts are UTF-8 bytes; the console shows them as such only in code page 65001.
    // A redirected stream takes the bytes unchanged either way.
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    // Bytes out as written, as on Linux: the serial diagnostics carry their own "\r\n",
    // and a JSON result piped into another program should not change on the way.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void CatchStopRequests(std::atomic<bool>& keepRunning) {
    stopFlag = &keepRunning;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

bool HoldClosedStdout() {
    // A serial port is a handle here, never descriptor 1: only whether there is an output counts.
    const HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    return h == nullptr || h == INVALID_HANDLE_VALUE;
}
