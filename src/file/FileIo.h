// What the parameter file's and the backup folder's system code share: writing a whole buffer
// (POSIX) and the wide path names the system takes (Windows).
#pragma once

#include <cstddef>
#include <string>

#ifdef _WIN32
#include <windows.h>

// A UTF-8 text as the system's wide characters.
inline std::wstring WideFromUtf8(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}
#else
#include <unistd.h>

#include <cerrno>

// All `n` bytes, through short writes and interruptions; false (errno set) on a failure.
inline bool WriteAllToFd(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}
#endif
