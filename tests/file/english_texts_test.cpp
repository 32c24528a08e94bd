// What the parameter file layer says in an English run: why a file cannot be read, why Open or
// Save failed, and the notice about a time-out the module cannot take. The values the file holds
// stay the record's own whatever the language. The Russian texts are what the other tests of this
// folder check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "file/ParamFile.h"
#include "file_fixture.h"
#include "support/LanguageChecks.h"
#include "text/Lang.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The rest of the record keeps its defaults, so a test that spoils one more field knows which one
// the error must name.
ModuleParamRecord OfType(int type) {
    ModuleParamRecord r;
    r.at(field::moduleType) = std::int32_t{type};
    return r;
}

// SerializeRecord writes values without checking them, so a bad value still gives well-formed
// bytes, and it is DeserializeRecord that refuses them. Broken layouts, which a record cannot
// produce, are built with FileBytes.
TEST(EnglishTexts, WhyAFileCannotBeRead) {
    EnglishRun english;
    ModuleParamRecord badSpeed = OfType(0);
    badSpeed.at(field::speed) = std::string("9601");
    ModuleParamRecord badFilter = OfType(10);
    badFilter.at(field::filterOne) = std::int32_t{300};
    // A value shown in English is not a value the file may hold.
    ModuleParamRecord shownParity = OfType(11);
    shownParity.at(field::parity) = std::string("Even");
    FileBytes huge;
    // After the address comes a text whose length climbs through the longer forms: FF in the
    // one-byte length leads to two bytes, FF FF there to four, and FF FF FF FF there to eight.
    // Those eight, low byte first, are 0x4000000000000000, or 4611686018427387904. At two bytes a
    // character that is 2^63 bytes, past a signed 64-bit size, so the length must be refused
    // before it is multiplied or allocated.
    huge.i32(1).raw({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x40});
    // "Ends before" means that no byte of the field is there, "breaks off inside" that some are:
    // two bytes of a four-byte address give the second. A length of 6 needs 12 bytes where only 2
    // follow. The unit 00 D8 is 0xD800, a high surrogate with no partner, hence not valid UTF-16.
    const struct {
        Bytes bytes;
        std::string_view error;
    } cases[] = {
        {FileBytes().factoryCommon(0).bytes, "is damaged: it ends before field \"filterZero\""},
        {FileBytes().raw({0x01, 0x00}).bytes, "is damaged: it breaks off inside field \"address\""},
        {FileBytes().i32(1).raw({0xFF, 0xFE, 0xFF, 0x06, 0x31, 0x00}).bytes,
         "is damaged: the text of field \"speed\" (6 characters) is longer than the rest of the file"},
        {FileBytes().i32(1).raw({0xFF, 0xFE, 0xFF, 0x01, 0x00, 0xD8}).bytes,
         "is damaged: the text of field \"speed\" is not valid UTF-16"},
        {huge.bytes,
         "contains an invalid value of field \"speed\": a text 4611686018427387904 characters long"},
        {SerializeRecord(badSpeed),
         "contains an invalid value of field \"speed\": value \"9601\" is not one of the allowed values"},
        {SerializeRecord(badFilter),
         "contains an invalid value of field \"filterOne\": value 300 is outside the range 0 to 255"},
        {SerializeRecord(shownParity),
         "contains an invalid value of field \"parity\": value \"Even\" is not one of the allowed values"},
    };
    for (const auto& c : cases) {
        ModuleParamRecord r;
        std::string error;
        EXPECT_FALSE(DeserializeRecord(c.bytes.data(), c.bytes.size(), r, error));
        // The text starts with a verb and has no file name, because LoadParamFile puts the name in
        // front of it.
        EXPECT_EQ(error, c.error);
    }
}

// The language object is a member, so it exists before SetUp and outlives TearDown, and the whole
// test body runs under it.
class EnglishFileIo : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/qrt-file-en-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // rmdir takes only empty folders, so files go first, then sub, then dir. A test that
        // creates a file under another name must add it here, or the folder stays behind.
        // Unlinking a name the test did not use just fails and is ignored.
        for (const char* name : {"/cut.qrt", "/pipe.qrt", "/set.qrt", "/timeout.qrt", "/sub/x.qrt"})
            ::unlink((dir + name).c_str());
        ::rmdir((dir + "/sub").c_str());
        ::rmdir(dir.c_str());
    }
    void Put(const std::string& path, const Bytes& b) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    EnglishRun english;
    std::string dir;
};

TEST_F(EnglishFileIo, OpenAndSaveSayWhatFailed) {
    const std::string missing = dir + "/missing.qrt";
    const std::string cut = dir + "/cut.qrt";
    Bytes bytes = SerializeRecord(OfType(100));
    // With type 100 the bytes end at the four-byte moduleType, so dropping three leaves one byte
    // of it and the file breaks off inside that field.
    bytes.resize(bytes.size() - 3);
    Put(cut, bytes);
    const std::string pipe = dir + "/pipe.qrt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);

    // The paths are known only at run time, so the expected texts are owned strings; views would
    // outlive the temporaries they are joined from.
    const struct {
        std::string path;
        std::string error;
    } opens[] = {
        {missing, "Could not open the file \"" + missing + "\": no such file or folder"},
        {dir, "Could not open the file \"" + dir + "\": it is a folder"},
        {pipe, "Could not open the file \"" + pipe + "\": it is not a regular file"},
        {cut, "File \"" + cut + "\" is damaged: it breaks off inside field \"moduleType\""},
    };
    for (const auto& c : opens) {
        ModuleParamRecord r = OfType(20);
        const FileResult res = LoadParamFile(c.path, r);
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.error, c.error);
        // The record went in with type 20 and must come out with it: a failed open does not touch
        // the caller's record.
        EXPECT_EQ(r.moduleTypeCode(), 20);
    }

    ModuleParamRecord bad = OfType(20);
    bad.at(field::address) = std::int32_t{300};
    const std::string set = dir + "/set.qrt";
    const struct {
        std::string path;
        ModuleParamRecord record;
        std::string error;
    } saves[] = {
        {set, bad,
         "Could not save the file \"" + set +
             "\": the parameter set contains an invalid value of field \"address\": value 300 is outside the "
             "range "
             "1 to 255. The file on disk is unchanged."},
        {pipe, OfType(20),
         "Could not save the file \"" + pipe +
             "\": it is not a regular file. The file on disk is "
             "unchanged."},
        {dir + "/sub", OfType(20),
         "Could not save the file \"" + dir + "/sub\": it is a folder. The file on disk is unchanged."},
        {dir + "/none/x.qrt", OfType(20),
         "Could not save the file \"" + dir +
             "/none/x.qrt\": no such file or folder. The file on disk is unchanged."},
    };
    for (const auto& c : saves) {
        const FileResult res = SaveParamFile(c.path, c.record);
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.error, c.error);
    }
    // The refused set must not even create its file. This has to be asked before TearDown unlinks
    // the name.
    EXPECT_NE(::access(set.c_str(), F_OK), 0);
}

// The file keeps the record's values in every language: saved in an English run, opened in a
// Russian one, the bytes and the values are the same.
TEST_F(EnglishFileIo, ValuesStayTheRecordsOwn) {
    ModuleParamRecord r = OfType(0);
    r.at(field::parity) = std::string(opt::kParityEven);
    r.at(field::out1Safe) = std::string(opt::kOn);
    const std::string set = dir + "/set.qrt";
    ASSERT_TRUE(SaveParamFile(set, r).ok);
    // Switching between the save and the open is the point of the test: a translated value in the
    // file would not match the constants below.
    SetLang(Lang::Ru);
    ModuleParamRecord back;
    ASSERT_TRUE(LoadParamFile(set, back).ok);
    EXPECT_EQ(back.text(field::parity), opt::kParityEven);
    EXPECT_EQ(back.text(field::out1Safe), opt::kOn);
    EXPECT_EQ(SerializeRecord(back), SerializeRecord(r));
}

TEST_F(EnglishFileIo, TimeOutTheModuleCannotTake) {
    const std::string path = dir + "/timeout.qrt";
    // 25.9 s, which the other tool's files may hold.
    Put(path, FileBytes()
                  .common(7, u"9600", u"Отсутствует", u"1", u"Modbus RTU", u"Отключен", u"Включен",
                          {0x33, 0x33, 0xCF, 0x41}, u"Включен", 10)
                  .i32(1)
                  .i32(15)
                  .bytes);
    // The bytes 33 33 CF 41 are the float 0x41CF3333, about 25.9. Unlike the out-of-range integers
    // above, this value does not fail the open: it is lowered to 25.5 and reported in a notice.
    ModuleParamRecord r;
    const FileResult res = LoadParamFile(path, r);
    ASSERT_TRUE(res.ok) << res.error;
    ASSERT_EQ(res.notices.size(), 1u);
    EXPECT_EQ(res.notices[0],
              "File \"" + path +
                  "\" has 25.9 s in \"System watchdog time-out, s\", more than the module takes; "
                  "opened as 25.5 s");
    // The file itself holds Cyrillic values, so this also shows that none of them got into the
    // notice.
    EXPECT_FALSE(HasCyrillic(res.notices[0]));
}

}  // namespace
