// The list of serial ports, from a tty class tree built in a temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/serialcom.h"

namespace fs = std::filesystem;

namespace {

// Builds a throwaway directory tree that stands in for the tty class and device directories, then
// runs the port enumeration over it, so a result depends on what a test wrote and not on the
// machine. SetUp has to create both directories before Tty adds entries to them; List then returns
// the enumerated paths in their order. The last test uses no fixture and asks the real system
// through the default roots.
class FakeSysfs : public testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qrt-sysfs-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that died before TearDown may have left a tree under
        // this very name.
        fs::remove_all(root);
        fs::create_directories(sys());
        fs::create_directories(dev());
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path sys() const { return root / "sys"; }
    fs::path dev() const { return root / "dev"; }

    // A tty entry; uartType < 0 writes no type attribute (USB and ACM ports have none).
    void Tty(const std::string& name, bool hasDevice, int uartType = -1, bool hasNode = true) const {
        fs::create_directories(sys() / name);
        if (hasDevice) fs::create_directories(sys() / name / "device");
        if (uartType >= 0) std::ofstream(sys() / name / "type") << uartType << "\n";
        if (hasNode) std::ofstream(dev() / name).put('\0');
    }

    std::vector<std::string> List() const {
        CSerialCom::PortList names;
        const int n = CSerialCom::EnumeratePorts(names, sys().string(), dev().string());
        // The list has a fixed number of slots; those from n on hold no result and must not be
        // compared.
        return std::vector<std::string>(names.begin(), names.begin() + n);
    }

    fs::path root;
};

TEST_F(FakeSysfs, ListsRealSerialDevicesInNaturalOrder) {
    Tty("ttyUSB0", true);
    Tty("ttyACM1", true);
    Tty("ttyS0", true, 4);
    Tty("ttyS1", true, 0);  // an 8250 slot with no chip behind it
    Tty("ttyS2", true, 4);
    Tty("ttyS10", true, 4);
    Tty("ttyUSB3", true, -1, false);  // gone from /dev already
    Tty("tty0", false);
    Tty("console", false);
    Tty("ptmx", false);
    // In sysfs the class entries are links to the device tree.
    fs::create_directories(root / "devices" / "ttyAMA0" / "device");
    fs::create_directory_symlink(root / "devices" / "ttyAMA0", sys() / "ttyAMA0");
    std::ofstream(dev() / "ttyAMA0").put('\0');

    // Numbers compare as numbers: ttyS2 precedes ttyS10, which a plain string sort would reverse.
    // Five entries drop out: ttyS1 for type 0, ttyUSB3 for its missing node, and tty0, console and
    // ptmx for having no device directory.
    const std::string d = dev().string() + "/";
    EXPECT_EQ(List(), (std::vector<std::string>{d + "ttyACM1", d + "ttyAMA0", d + "ttyS0", d + "ttyS2",
                                                d + "ttyS10", d + "ttyUSB0"}));
}

TEST_F(FakeSysfs, NoTreeOrNoPortsGivesNone) {
    EXPECT_TRUE(List().empty());
    Tty("tty1", false);
    EXPECT_TRUE(List().empty());
    fs::remove_all(sys());
    EXPECT_TRUE(List().empty());
}

TEST_F(FakeSysfs, TakesAtMost255) {
    for (int i = 0; i < 300; ++i) Tty("ttyUSB" + std::to_string(i), true);
    const std::vector<std::string> list = List();
    ASSERT_EQ(list.size(), 255u);
    EXPECT_EQ(list.front(), dev().string() + "/ttyUSB0");
    // Directories are read in no fixed order, so ending at 254 out of 0 to 299 shows that sorting
    // comes before the cut.
    EXPECT_EQ(list.back(), dev().string() + "/ttyUSB254");
}

TEST(SerialPorts, EveryListedPortOfThisMachineExists) {
    CSerialCom::PortList names;
    const int n = CSerialCom::EnumeratePorts(names);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(names[i].rfind("/dev/tty", 0), 0u) << names[i];
        EXPECT_TRUE(fs::exists(names[i])) << names[i];
    }
}

}  // namespace
