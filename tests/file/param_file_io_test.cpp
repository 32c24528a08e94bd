/*
 * Checks on a POSIX system that saving a parameter file either replaces the old one completely or
 * leaves it as it was, and that a failed open leaves the caller's record alone. Each test works in
 * its own temporary folder: it puts something at a path, calls SaveParamFile or LoadParamFile,
 * then compares the bytes on disk with SerializeRecord and the folder's listing with the names it
 * expects. The listing is what reveals a temporary file left behind. The expected messages are the
 * Russian ones, so these tests rely on Russian being the current language.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "file/ParamFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ParamFileIo : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qrt-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // Goes by what the folder holds, so a test may create any name without listing it here.
    // Folders must be empty by now, as rmdir does not descend into them.
    void TearDown() override {
        for (const auto& name : Entries()) {
            const std::string p = dir + "/" + name;
            struct stat st {};
            // lstat looks at a symbolic link itself, so a link is unlinked and what it names
            // stays.
            if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ::rmdir(p.c_str());
            } else {
                ::unlink(p.c_str());
            }
        }
        ::rmdir(dir.c_str());
    }
    // Names that start with a dot are kept, so a hidden leftover shows up too. readdir gives no
    // fixed order; sorting lets tests compare with a plain list.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that cannot be opened reads as empty, which no comparison here takes for a saved
    // record.
    static Bytes Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string& path, const Bytes& b) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    std::string dir;
};

// Three fields are set to chosen values so that a lost or reset field has something to show.
ModuleParamRecord Sample() {
    ModuleParamRecord r;
    r.at(field::moduleType) = std::int32_t{20};
    r.at(field::address) = std::int32_t{33};
    r.at(field::powerOn(4)) = std::string("Включен");
    return r;
}

TEST_F(ParamFileIo, SaveThenOpen) {
    const std::string path = dir + "/qrtconfig.qrt";
    const ModuleParamRecord saved = Sample();
    const FileResult s = SaveParamFile(path, saved);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(Contents(path), SerializeRecord(saved));
    EXPECT_EQ(Entries(), std::vector<std::string>{"qrtconfig.qrt"});
    ModuleParamRecord loaded;
    const FileResult l = LoadParamFile(path, loaded);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(SerializeRecord(loaded), SerializeRecord(saved));
    // Compared on its own because the byte comparison would also pass if the field were left out
    // of the bytes altogether.
    EXPECT_EQ(loaded.at(field::powerOn(4)), saved.at(field::powerOn(4)));
}

TEST_F(ParamFileIo, SaveReplacesTheOldFileAndKeepsItsPermissions) {
    const std::string path = dir + "/a.qrt";
    // Filler unlike any record: a tail of it left after the save would fail the comparison.
    Put(path, Bytes(5000, 0xAB));
    // 0640 is neither the 0600 that mkstemp gives a new file nor the 0644 of a common umask, so
    // finding it afterwards means it was carried over from the old file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(SaveParamFile(path, Sample()).ok);
    EXPECT_EQ(Contents(path), SerializeRecord(Sample()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.qrt"});
}

TEST_F(ParamFileIo, SaveThroughASymbolicLinkReplacesItsTarget) {
    const std::string target = dir + "/real.qrt";
    const std::string link = dir + "/link.qrt";
    Put(target, {1, 2, 3});
    // A relative target is resolved from the link's own folder, not from the current directory.
    ASSERT_EQ(::symlink("real.qrt", link.c_str()), 0);
    ASSERT_TRUE(SaveParamFile(link, Sample()).ok);
    struct stat st {};
    // stat would follow the link and could not tell whether a rename had put a regular file in its
    // place.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Contents(target), SerializeRecord(Sample()));
}

// A write that fails half way (here: the file size limit) leaves the old file whole.
TEST_F(ParamFileIo, FailedWriteLeavesTheOldFileIntact) {
    const std::string path = dir + "/keep.qrt";
    const Bytes old = {9, 8, 7, 6, 5};
    Put(path, old);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error that SaveParamFile can report, so this must come before the limit
    // is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. Sixteen bytes
    // stop the write partway: the address and the headers of the seven common texts alone take 4 +
    // 7 * 4 = 32. The limit holds for the whole process, which is why it is restored before
    // anything is checked.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const FileResult r = SaveParamFile(path, Sample());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "Не удалось сохранить файл «" + path + "»: файл слишком велик. Файл на диске не изменен.");
    EXPECT_EQ(Contents(path), old);
    // The half-written temporary file must be gone as well.
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.qrt"});
}

TEST_F(ParamFileIo, SaveOverADirectoryOrIntoAMissingOneFails) {
    const std::string sub = dir + "/sub.qrt";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const FileResult overDir = SaveParamFile(sub, Sample());
    EXPECT_FALSE(overDir.ok);
    EXPECT_EQ(overDir.error, "Не удалось сохранить файл «" + sub + "»: это папка. Файл на диске не изменен.");
    EXPECT_EQ(Entries(), std::vector<std::string>{"sub.qrt"});
    const std::string missing = dir + "/none/x.qrt";
    const FileResult r = SaveParamFile(missing, Sample());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Не удалось сохранить файл «" + missing +
                           "»: файл или папка не найдены. Файл на диске не изменен.");
}

// Saving over a pipe, a socket or a device node would put a regular file in its place.
TEST_F(ParamFileIo, SaveRefusesWhatIsNotARegularFileAndLeavesIt) {
    const std::string fifo = dir + "/pipe.qrt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sock = dir + "/sock.qrt";
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sfd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, so that strcpy has room for the closing zero.
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A device through a symbolic link: the link is followed to what it names.
    const std::string devLink = dir + "/null.qrt";
    ASSERT_EQ(::symlink("/dev/null", devLink.c_str()), 0);

    struct Case {
        std::string path;
        bool (*kind)(mode_t);
    };
    // Lambdas without captures convert to the plain function pointer in Case.
    const Case cases[] = {{fifo, [](mode_t m) { return S_ISFIFO(m); }},
                          {sock, [](mode_t m) { return S_ISSOCK(m); }},
                          {devLink, [](mode_t m) { return S_ISCHR(m); }}};
    for (const Case& c : cases) {
        // Opening a pipe for writing waits until someone reads it, so the kind of file has to be
        // found out without such an open, or this call would hang.
        const FileResult r = SaveParamFile(c.path, Sample());
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.error, "Не удалось сохранить файл «" + c.path +
                               "»: это не обычный файл. Файл на диске не изменен.");
        struct stat st {};
        // stat follows links, so devLink answers as the character device it names. The lstat below
        // checks the link itself.
        ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
        EXPECT_TRUE(c.kind(st.st_mode)) << c.path << " was replaced";
    }
    ::close(sfd);
    struct stat st {};
    ASSERT_EQ(::lstat(devLink.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"null.qrt", "pipe.qrt", "sock.qrt"}));
}

// The longest name the file system takes: the temporary file beside it must not be longer.
TEST_F(ParamFileIo, SaveTakesTheLongestNameTheFileSystemTakes) {
    const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    // Keeps the subtraction below from going negative, and also stops on the -1 that pathconf
    // returns for an error or no limit.
    ASSERT_GT(max, 4);
    // With a limit of 255 this is 251 letters and the four of ".qrt". A temporary name made by
    // adding to this one would be too long for the file system.
    const std::string name = std::string(static_cast<std::size_t>(max) - 4, 'n') + ".qrt";
    const std::string path = dir + "/" + name;
    const FileResult r = SaveParamFile(path, Sample());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Contents(path), SerializeRecord(Sample()));
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
    ModuleParamRecord loaded;
    EXPECT_TRUE(LoadParamFile(path, loaded).ok);
}

// A value Open would refuse is not saved: nothing is written, the old file stays.
TEST_F(ParamFileIo, SaveRefusesAValueOpenWouldRefuse) {
    const std::string path = dir + "/old.qrt";
    // The old file is valid and differs from the refused set only in the address, 33 against 300,
    // so even a partial replacement would be seen.
    const Bytes old = SerializeRecord(Sample());
    Put(path, old);
    ModuleParamRecord bad = Sample();
    bad.at(field::address) = std::int32_t{300};
    const FileResult r = SaveParamFile(path, bad);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error,
              "Не удалось сохранить файл «" + path +
                  "»: набор параметров содержит недопустимое значение поля «address»: значение 300 вне "
                  "диапазона от 1 до 255. Файл на диске не изменен.");
    EXPECT_EQ(Contents(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"old.qrt"});
}

TEST_F(ParamFileIo, FailedOpenNamesTheFileAndChangesNothing) {
    // The same record goes through all five failing opens and is compared once at the end, so none
    // of them may change it.
    ModuleParamRecord r = Sample();
    const Bytes before = SerializeRecord(r);

    const std::string missing = dir + "/missing.qrt";
    FileResult res = LoadParamFile(missing, r);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error, "Не удалось открыть файл «" + missing + "»: файл или папка не найдены");

    res = LoadParamFile(dir, r);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error, "Не удалось открыть файл «" + dir + "»: это папка");

    const std::string cut = dir + "/cut.qrt";
    ModuleParamRecord unknownType;
    unknownType.at(field::moduleType) = std::int32_t{100};
    Bytes bytes = SerializeRecord(unknownType);
    // Type 100 makes moduleType the last field, and three of its four bytes are dropped.
    bytes.resize(bytes.size() - 3);
    Put(cut, bytes);
    res = LoadParamFile(cut, r);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error, "Файл «" + cut + "» поврежден: он обрывается посреди поля «moduleType»");

    const std::string bad = dir + "/bad.qrt";
    ModuleParamRecord wrong;
    // The address stands before the speed and is read by the time 9601 is refused, so a loader
    // that filled the caller's record as it went could already have overwritten it.
    wrong.at(field::speed) = std::string("9601");
    Put(bad, SerializeRecord(wrong));
    res = LoadParamFile(bad, r);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error,
              "Файл «" + bad +
                  "» содержит недопустимое значение поля «speed»: значение «9601» не из списка допустимых");

    const std::string fifo = dir + "/pipe.qrt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // An open for reading would normally wait for a writer that never comes; the pipe must be
    // refused without waiting.
    res = LoadParamFile(fifo, r);
    EXPECT_FALSE(res.ok);
    EXPECT_EQ(res.error, "Не удалось открыть файл «" + fifo + "»: это не обычный файл");

    EXPECT_EQ(SerializeRecord(r), before);
}

TEST_F(ParamFileIo, OpenIgnoresALongTail) {
    const std::string path = dir + "/tail.qrt";
    Bytes bytes = SerializeRecord(Sample());
    // Adds 3 MiB (3 << 20 is 3145728 bytes) after the last field. The tail is neither an error nor
    // part of the record.
    bytes.resize(bytes.size() + (3 << 20), 0xFF);
    Put(path, bytes);
    ModuleParamRecord r;
    const FileResult res = LoadParamFile(path, r);
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(r.integer(field::address), 33);
}

}  // namespace
