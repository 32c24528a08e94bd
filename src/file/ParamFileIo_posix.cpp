#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "file/FileIo.h"
#include "file/FileReason.h"
#include "file/ParamFile.h"
#include "text/FileMsg.h"
#include "text/SystemReason.h"

namespace {

// Far more than the reader can ever consume (its texts are capped); anything past it is
// trailing data that the format ignores anyway.
constexpr std::size_t kMaxFileRead = 1 << 20;

std::string Reason(int err) {
    return FileErrorReason(err);
}

FileResult Fail(std::string text) {
    return {false, std::move(text), {}};
}

// A symbolic link is saved through: the file it points to is replaced, the link stays.
std::string ResolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string r(real);
            std::free(real);
            return r;
        }
    }
    return path;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A new, exclusive file beside `target`; the umask applies to it as to any new file. Its
// name does not grow with the target's: any name the file system takes can be saved to.
int CreateTemp(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    const auto slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        tempPath = dir + ".qrt-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                   std::to_string(stamp % 1000000) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::string FileErrorReason(int err) {
    switch (err) {
        case ENOENT:
            return Text(FileMsg::NotFound);
        case ENOTDIR:
            return Text(FileMsg::PathNotFound);
        case EACCES:
        case EPERM:
            return Text(FileMsg::AccessDenied);
        case EISDIR:
            return Text(FileMsg::IsFolder);
        case ENOSPC:
            return Text(FileMsg::DiskFull);
        case EDQUOT:
            return Text(FileMsg::QuotaExceeded);
        case EFBIG:
            return Text(FileMsg::TooLarge);
        case EROFS:
            return Text(FileMsg::ReadOnly);
        case ENAMETOOLONG:
            return Text(FileMsg::NameTooLong);
        case EIO:
            return Text(FileMsg::IoError);
        default:
            return Text(FileMsg::SystemError, SystemReasonText(err), err);
    }
}

FileResult LoadParamFile(const std::string& path, ModuleParamRecord& record) {
    // Non-blocking so that a named pipe cannot hang the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return Fail(Text(FileMsg::OpenFailed, path, Reason(errno)));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return Fail(Text(FileMsg::OpenFailed, path, Reason(err)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Fail(Text(FileMsg::OpenFailed, path,
                         S_ISDIR(st.st_mode) ? Reason(EISDIR) : Text(FileMsg::NotRegularFile)));
    }
    std::vector<std::uint8_t> data(
        std::min<std::size_t>(kMaxFileRead, static_cast<std::size_t>(st.st_size) + 1));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return Fail(Text(FileMsg::ReadFailed, path, Reason(err)));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::string error;
    std::vector<std::string> notices;
    if (!DeserializeRecord(data.data(), got, record, error, &notices))
        return Fail(Text(FileMsg::FileSays, path, error));
    FileResult result{true, {}, {}};
    for (const std::string& n : notices) result.notices.push_back(Text(FileMsg::FileSays, path, n));
    return result;
}

FileResult SaveParamFile(const std::string& path, const ModuleParamRecord& record) {
    // What Open would refuse is not written: a file we saved, we open.
    ModuleParamRecord prepared;
    std::string invalid;
    if (!PrepareRecordForFile(record, prepared, invalid))
        return Fail(Text(FileMsg::SaveRefused, path, invalid));
    const std::vector<std::uint8_t> bytes = SerializeRecord(prepared);
    const std::string target = ResolveTarget(path);
    auto failed = [&](int err) { return Fail(Text(FileMsg::SaveFailed, path, Reason(err))); };

    // A pipe, a device, a socket or a folder would be replaced by a regular file: refused.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        return Fail(Text(FileMsg::SaveFailed, path,
                         S_ISDIR(old.st_mode) ? Reason(EISDIR) : Text(FileMsg::NotRegularFile)));
    }

    std::string temp;
    const int fd = CreateTemp(target, temp);
    if (fd < 0) return failed(errno);
    // Keep the permissions of the file being replaced.
    if (exists) ::fchmod(fd, old.st_mode & 07777);

    int err = 0;
    if (!WriteAllToFd(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return failed(err);
    }
    // Make the rename itself durable; the new file is already complete, so a failure here
    // loses nothing that the user could act on.
    const int dirFd = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {true, {}, {}};
}
