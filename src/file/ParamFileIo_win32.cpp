// Parameter files on Windows. Paths come in UTF-8 and go to the wide-character calls, so
// Cyrillic folder and file names work whatever the system's ANSI code page.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "file/FileIo.h"
#include "file/FileReason.h"
#include "file/ParamFile.h"
#include "text/FileMsg.h"

namespace {

// Far more than the reader can ever consume (its texts are capped); anything past it is
// trailing data that the format ignores anyway.
constexpr DWORD kMaxFileRead = 1 << 20;

std::string Reason(DWORD err) {
    return FileErrorReason(err);
}

FileResult Fail(std::string text) {
    return {false, std::move(text), {}};
}

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A new, exclusive file beside `target`, written straight through to the disk.
HANDLE CreateTemp(const std::wstring& target, std::wstring& tempPath) {
    static std::atomic<unsigned> counter{0};
    const auto slash = target.find_last_of(L"\\/");
    const std::wstring dir = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = dir + L"." + base + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount() % 1000000);
        const HANDLE h = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        n -= written;
    }
    return true;
}

}  // namespace

std::string FileErrorReason(unsigned long err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
            return Text(FileMsg::NotFound);
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return Text(FileMsg::PathNotFound);
        case ERROR_ACCESS_DENIED:
            return Text(FileMsg::AccessDenied);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return Text(FileMsg::InUse);
        case ERROR_DIRECTORY:
            return Text(FileMsg::IsFolder);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return Text(FileMsg::DiskFull);
        case ERROR_FILE_TOO_LARGE:
            return Text(FileMsg::TooLarge);
        case ERROR_WRITE_PROTECT:
            return Text(FileMsg::ReadOnly);
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_NAME:
            return Text(FileMsg::BadName);
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return Text(FileMsg::IoError);
        default:
            return Text(FileMsg::WindowsError, err);
    }
}

FileResult LoadParamFile(const std::string& path, ModuleParamRecord& record) {
    const std::wstring wpath = WideFromUtf8(path);
    if (IsDirectory(wpath)) return Fail(Text(FileMsg::OpenFailed, path, Reason(ERROR_DIRECTORY)));
    const HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Fail(Text(FileMsg::OpenFailed, path, Reason(GetLastError())));
    // A device or a pipe (CON, \\.\COM1, a named pipe) is no parameter file, and reading
    // one could wait for ever.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return Fail(Text(FileMsg::OpenFailed, path, Text(FileMsg::NotRegularFile)));
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) {
        const DWORD err = GetLastError();
        CloseHandle(h);
        return Fail(Text(FileMsg::OpenFailed, path, Reason(err)));
    }
    const DWORD want = size.QuadPart >= kMaxFileRead ? kMaxFileRead : static_cast<DWORD>(size.QuadPart) + 1;
    std::vector<std::uint8_t> data(want);
    DWORD got = 0;
    while (got < want) {
        DWORD n = 0;
        if (!ReadFile(h, data.data() + got, want - got, &n, nullptr)) {
            const DWORD err = GetLastError();
            CloseHandle(h);
            return Fail(Text(FileMsg::ReadFailed, path, Reason(err)));
        }
        if (n == 0) break;
        got += n;
    }
    CloseHandle(h);
    std::string error;
    if (!DeserializeRecord(data.data(), got, record, error))
        return Fail(Text(FileMsg::FileSays, path, error));
    return {true, {}, {}};
}

FileResult SaveParamFile(const std::string& path, const ModuleParamRecord& record) {
    const std::vector<std::uint8_t> bytes = SerializeRecord(record);
    const std::wstring target = WideFromUtf8(path);
    auto failed = [&](DWORD err) { return Fail(Text(FileMsg::SaveFailed, path, Reason(err))); };
    if (IsDirectory(target)) return failed(ERROR_DIRECTORY);

    std::wstring temp;
    const HANDLE h = CreateTemp(target, temp);
    if (h == INVALID_HANDLE_VALUE) return failed(GetLastError());
    DWORD err = 0;
    if (!WriteAll(h, bytes.data(), bytes.size()) || !FlushFileBuffers(h)) err = GetLastError();
    if (!CloseHandle(h) && err == 0) err = GetLastError();
    // The replace is one step on the volume: a reader sees the old file or the new one, and
    // write-through returns only once the move is on the disk.
    if (err == 0 &&
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = GetLastError();
    if (err != 0) {
        DeleteFileW(temp.c_str());
        return failed(err);
    }
    return {true, {}, {}};
}
