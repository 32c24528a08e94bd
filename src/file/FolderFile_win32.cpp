// The folder's own files on Windows. A reparse point (a symbolic link or a junction) counts as
// "not a regular file", as a link does on POSIX.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <random>

#include "file/FileIo.h"
#include "file/FileReason.h"
#include "file/FolderFile.h"

namespace {

// Both separators count: L"a\\b/c.txt" gives L"a\\b", and a bare name gives L".".
std::wstring DirectoryOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring UnforeseeableName() {
    // One generator per thread needs no lock; two random_device draws fill the upper and lower
    // halves of its 64-bit seed.
    static thread_local std::mt19937_64 bits{(std::uint64_t{std::random_device{}()} << 32) ^
                                             std::uint64_t{std::random_device{}()}};
    wchar_t name[40];
    // The name is 25 characters long (5 + 16 hex digits + 4), so it fits the buffer with its
    // terminator.
    std::swprintf(name, 40, L".qrt-%016llx.tmp", static_cast<unsigned long long>(bits()));
    return name;
}

// Returns a handle the caller must close, with the file's name in tempPath, or
// INVALID_HANDLE_VALUE with the cause in GetLastError. Up to 100 names are tried, but just for
// ERROR_FILE_EXISTS; a denied or missing folder would fail the same way each time.
HANDLE CreateTempIn(const std::wstring& dir, std::wstring& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = dir + L"\\" + UnforeseeableName();
        // CREATE_NEW refuses an existing name, so no other file is overwritten. Share mode 0 keeps
        // others from opening the file while the handle is open.
        const HANDLE h = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

FolderEntry InspectFolderEntry(const std::string& path) {
    const DWORD a = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        // A missing parent folder counts as Missing too, not just a missing last name; other
        // failures, such as denied access, give Other.
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? FolderEntry::Missing
                                                                          : FolderEntry::Other;
    }
    return (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0
               ? FolderEntry::Other
               : FolderEntry::Regular;
}

// Replaces the file at path as a whole: the bytes go to a temporary file in the same directory,
// which then takes the target's name. The first error stops the later steps, and the temporary
// file is deleted.
bool WriteFolderFile(const std::string& path, const std::string& bytes, std::string& reason) {
    const std::wstring target = WideFromUtf8(path);
    std::wstring temp;
    const HANDLE h = CreateTempIn(DirectoryOf(target), temp);
    if (h == INVALID_HANDLE_VALUE) {
        reason = FileErrorReason(GetLastError());
        return false;
    }
    DWORD err = 0;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (err == 0 && left > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB
        // is offered as 1, 1 and 0.5. The pointer and the rest move by what was really written,
        // which may be less than the piece.
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) err = GetLastError();
        p += written;
        left -= written;
    }
    if (err == 0 && !FlushFileBuffers(h)) err = GetLastError();
    // The handle was opened without sharing, so it must be closed before the move or the delete
    // below can work on the file. The flush error was taken before this call, which could change
    // GetLastError.
    CloseHandle(h);
    if (err == 0 &&
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        err = GetLastError();
    if (err != 0) {
        DeleteFileW(temp.c_str());
        reason = FileErrorReason(err);
        return false;
    }
    return true;
}

// Tests the folder by really creating a file in it, which takes permissions and read-only media
// into account. An empty name means the current folder.
bool ProbeFolder(const std::string& folder, std::string& reason) {
    std::wstring temp;
    const HANDLE h = CreateTempIn(folder.empty() ? std::wstring(L".") : WideFromUtf8(folder), temp);
    if (h == INVALID_HANDLE_VALUE) {
        reason = FileErrorReason(GetLastError());
        return false;
    }
    CloseHandle(h);
    DeleteFileW(temp.c_str());
    return true;
}

FolderRead ReadFolderFile(const std::string& path, std::size_t maxBytes, std::string& data,
                          std::string& reason) {
    data.clear();
    const std::wstring wpath = WideFromUtf8(path);
    // The entry is judged by its path before it is opened, so Missing and NotRegular come from
    // here. A file that vanishes between this check and the open gives Failed with a reason.
    const FolderEntry entry = InspectFolderEntry(path);
    if (entry == FolderEntry::Missing) return FolderRead::Missing;
    if (entry == FolderEntry::Other) return FolderRead::NotRegular;
    const HANDLE h =
        CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        reason = FileErrorReason(GetLastError());
        return FolderRead::Failed;
    }
    LARGE_INTEGER size{};
    // The handle itself is asked as well, since the check above went by the path. A size that
    // cannot be read also ends as NotRegular, without a reason.
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        return FolderRead::NotRegular;
    }
    if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        CloseHandle(h);
        return FolderRead::TooLarge;
    }
    // Sharing allows others to write meanwhile, so the size above may be out of date. With
    // maxBytes 10 the buffer holds 11: reading 11 bytes proves the file too large, while 10 or
    // fewer are accepted.
    data.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < data.size()) {
        DWORD n = 0;
        if (!ReadFile(h, data.data() + got, static_cast<DWORD>(data.size() - got), &n, nullptr)) {
            // The reason is taken before CloseHandle, which could replace the last error. The part
            // already read is dropped, so a failure leaves data empty.
            reason = FileErrorReason(GetLastError());
            CloseHandle(h);
            data.clear();
            return FolderRead::Failed;
        }
        // A successful read of zero bytes is the end of the file; the buffer is then cut to what
        // arrived.
        if (n == 0) break;
        got += n;
    }
    CloseHandle(h);
    data.resize(got);
    if (got > maxBytes) {
        data.clear();
        return FolderRead::TooLarge;
    }
    return FolderRead::Ok;
}

bool MakeFolder(const std::string& path, std::string& reason) {
    // Parents are not created, and a folder that already exists is reported as a failure.
    if (CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr)) return true;
    reason = FileErrorReason(GetLastError());
    return false;
}

std::FILE* OpenUtf8File(const std::string& path, const char* mode) {
    // The mode is widened along with the path because _wfopen takes both as wide strings. The
    // result is null on failure; otherwise the caller closes it with fclose.
    return _wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}
