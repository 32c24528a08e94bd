// Saving and opening parameter files through the system's own file calls, on Linux and on
// Windows alike: the replace, what is left beside the file, names past ASCII, and failures.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "file/ParamFile.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses std::filesystem so that the same tests run on both systems. Every test has its own folder,
// and all that is in it goes in TearDown.
class ParamFileSave : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("qrt-save-test-" + std::to_string(rd()));
        // create_directory returns false for a folder that already exists, so a clash of random
        // names fails the test instead of mixing two runs.
        ASSERT_TRUE(fs::create_directory(dir));
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form does not throw, so a failed removal does not fail the test.
        fs::remove_all(dir, ec);
    }
    // The path as the program passes it: UTF-8 text.
    std::string PathOf(const std::u8string& name) const {
        // u8string gives UTF-8 on both systems, while string() on Windows would go through the
        // local code page. The bytes are then copied unchanged from char8_t to char.
        const std::u8string p = (dir / fs::path(name)).u8string();
        return std::string(p.begin(), p.end());
    }
    // The order is whatever the system gives; the tests here expect one entry at most, so it does
    // not matter.
    std::vector<fs::path> Entries() const {
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        return names;
    }
    static Bytes Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir;
};

// The address tells one save from another when the bytes are compared.
ModuleParamRecord Sample(int address) {
    ModuleParamRecord r;
    r.at(field::moduleType) = std::int32_t{20};
    r.at(field::address) = std::int32_t{address};
    r.at(field::powerOn(4)) = std::string("Включен");
    return r;
}

TEST_F(ParamFileSave, ReplacesTheOldFileAndLeavesNothingBeside) {
    const std::u8string name = u8"Настройки шкафа 3.qrt";
    const std::string path = PathOf(name);
    // The first save creates the file and the second has to replace it: address 44 in the bytes
    // shows that it did.
    ASSERT_TRUE(SaveParamFile(path, Sample(33)).ok);
    const FileResult second = SaveParamFile(path, Sample(44));
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(Contents(dir / fs::path(name)), SerializeRecord(Sample(44)));
    EXPECT_EQ(Entries(), std::vector<fs::path>{fs::path(name)});

    ModuleParamRecord loaded;
    const FileResult l = LoadParamFile(path, loaded);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(SerializeRecord(loaded), SerializeRecord(Sample(44)));
}

TEST_F(ParamFileSave, MissingFolderFailsNamingTheFileAndCreatesNothing) {
    // The slash makes this a file inside a folder that was never created.
    const std::string path = PathOf(u8"нет такой папки/qrtconfig.qrt");
    const FileResult r = SaveParamFile(path, Sample(1));
    EXPECT_FALSE(r.ok);
    // The reason is the system's own: "не найден(ы)" either way.
    EXPECT_TRUE(r.error.starts_with("Не удалось сохранить файл «" + path + "»: ")) << r.error;
    EXPECT_NE(r.error.find("не найден"), std::string::npos) << r.error;
    EXPECT_TRUE(r.error.ends_with(". Файл на диске не изменен.")) << r.error;
    // The save must not create the missing folder, nor leave a temporary file in the one above it.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ParamFileSave, AFolderInTheFilesPlaceIsNeitherOpenedNorReplaced) {
    const std::string path = PathOf(u8"папка.qrt");
    const fs::path folder = dir / fs::path(u8"папка.qrt");
    ASSERT_TRUE(fs::create_directory(folder));
    ModuleParamRecord record = Sample(7);
    const FileResult load = LoadParamFile(path, record);
    EXPECT_FALSE(load.ok);
    EXPECT_EQ(load.error, "Не удалось открыть файл «" + path + "»: это папка");
    const FileResult save = SaveParamFile(path, Sample(1));
    EXPECT_FALSE(save.ok);
    // For the save only the start of the message is fixed; the reason after it is left open.
    EXPECT_TRUE(save.error.starts_with("Не удалось сохранить файл «" + path + "»: ")) << save.error;
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Entries().size(), 1u);
    // Address 7 went in, so a record that was reset or partly read would differ.
    EXPECT_EQ(SerializeRecord(record), SerializeRecord(Sample(7)));
}

TEST_F(ParamFileSave, MissingFileGivesItsReason) {
    const std::string path = PathOf(u8"нет.qrt");
    ModuleParamRecord record;
    const FileResult r = LoadParamFile(path, record);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Не удалось открыть файл «" + path + "»: файл или папка не найдены");
}

#ifdef _WIN32
// Windows keeps a file that another program holds open without delete sharing: the save
// fails with its reason, and the file keeps its old bytes.
TEST_F(ParamFileSave, AFileHeldOpenElsewhereKeepsItsBytes) {
    const std::string path = PathOf(u8"занят.qrt");
    ASSERT_TRUE(SaveParamFile(path, Sample(33)).ok);
    // Reading and writing are shared but deleting is not, and putting another file over this name
    // needs delete access to it.
    const HANDLE held = CreateFileW((dir / fs::path(u8"занят.qrt")).wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const FileResult r = SaveParamFile(path, Sample(44));
    // Closed before the checks so that neither reading the file nor removing the folder in
    // TearDown meets the open handle.
    CloseHandle(held);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.ends_with(". Файл на диске не изменен.")) << r.error;
    EXPECT_EQ(Contents(dir / fs::path(u8"занят.qrt")), SerializeRecord(Sample(33)));
    // The new bytes had to be given up, so their temporary file must not stay beside the old one.
    EXPECT_EQ(Entries().size(), 1u);
}
#endif

}  // namespace
