/*
 * Keeps small files in a folder through POSIX calls: looks at an entry, reads one up to a size
 * limit, and replaces one as a whole. A write goes to a temporary file in the same directory,
 * which is flushed and then renamed over the target, so a reader sees either the old content or
 * the new. The folder probe makes and removes the same kind of temporary file to learn whether a
 * write could start. Links are reported as not regular rather than followed, and system errors
 * become text through FileErrorReason.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "file/FileIo.h"
#include "file/FileReason.h"
#include "file/FolderFile.h"

namespace {

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", since cutting at the slash would
// leave an empty name there.
std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A name another user of the folder cannot guess ahead and plant a link under: a link made
// there would still be refused by O_EXCL, but then the save would fail instead of going on.
std::string UnforeseeableName() {
    static thread_local std::mt19937_64 bits{(std::uint64_t{std::random_device{}()} << 32) ^
                                             std::uint64_t{std::random_device{}()}};
    char name[40];
    std::snprintf(name, sizeof name, ".qrt-%016llx.tmp", static_cast<unsigned long long>(bits()));
    return name;
}

// Returns an open descriptor that the caller must close, with the file's name in tempPath, or -1
// with errno set. A name already taken draws another, up to 100 times; other errors end the loop
// at once.
int CreateTempIn(const std::string& dir, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = dir + "/" + UnforeseeableName();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

FolderEntry InspectFolderEntry(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a link is Other even when it points to a regular file.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FolderEntry::Missing : FolderEntry::Other;
    return S_ISREG(st.st_mode) ? FolderEntry::Regular : FolderEntry::Other;
}

bool WriteFolderFile(const std::string& path, const std::string& bytes, std::string& reason) {
    std::string temp;
    const int fd = CreateTempIn(DirectoryOf(path), temp);
    if (fd < 0) {
        reason = FileErrorReason(errno);
        return false;
    }
    int err = 0;
    // The data is flushed before the rename, so that after a crash the target's name does not lead
    // to content that was not yet on the disk.
    if (!WriteAllToFd(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) err = errno;
    // A failed close counts as a failed save, but does not hide an earlier error.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        reason = FileErrorReason(err);
        return false;
    }
    // The rename is an entry in the directory, so the directory is flushed too. Failures here are
    // ignored because the new file is already in place.
    const int dirFd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool ProbeFolder(const std::string& folder, std::string& reason) {
    std::string temp;
    const int fd = CreateTempIn(folder.empty() ? "." : folder, temp);
    if (fd < 0) {
        reason = FileErrorReason(errno);
        return false;
    }
    ::close(fd);
    ::unlink(temp.c_str());
    return true;
}

FolderRead ReadFolderFile(const std::string& path, std::size_t maxBytes, std::string& data,
                          std::string& reason) {
    data.clear();
    // O_NONBLOCK keeps a named pipe without a writer from blocking the open; the type check below
    // then turns it away. With O_NOFOLLOW a link as the last part fails with ELOOP.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return FolderRead::Missing;
        if (errno == ELOOP) return FolderRead::NotRegular;
        reason = FileErrorReason(errno);
        return FolderRead::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FolderRead::NotRegular;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return FolderRead::TooLarge;
    }
    // The size can change while it is read: one byte more than allowed tells a file that grew.
    data.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = FileErrorReason(errno);
            ::close(fd);
            data.clear();
            return FolderRead::Failed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    if (got > maxBytes) {
        data.clear();
        return FolderRead::TooLarge;
    }
    return FolderRead::Ok;
}

bool MakeFolder(const std::string& path, std::string& reason) {
    // Makes one level: a missing parent or an already existing folder gives false with a reason.
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    reason = FileErrorReason(errno);
    return false;
}

std::FILE* OpenUtf8File(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}
