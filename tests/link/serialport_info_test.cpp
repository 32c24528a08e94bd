// What the listing tells about each port: adapters, stable names, built-in UARTs, and
// the identity that finds an adapter again under another ttyUSB number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeSerialTree.h"
#include "link/serialcom.h"
#include "link/serialports.h"

namespace fs = std::filesystem;
using namespace fake_usb;

namespace {

std::vector<SerialPortInfo> List(const FakeSerialTree& tree) {
    return ListSerialPorts({tree.sysClassTty(), tree.dev()});
}

// Two USB adapters, a CDC ACM bridge and an on-board UART, plus what is not a port.
void PlugTheUsualSet(FakeSerialTree& tree) {
    tree.AddUsbSerial("ttyUSB1", kFtdiA, kFtdiALink);
    tree.AddUsbSerial("ttyUSB0", kCh340, kCh340Link);
    tree.AddAcm("ttyACM0", kBridge, kBridgeLink);
    tree.AddUart("ttyS0");
    tree.AddUart("ttyS1", 0);  // an empty 8250 slot
    tree.AddVirtual("tty0");
    tree.AddVirtual("console");
}

TEST(SerialPortInfo, DescribesAdaptersBridgeAndUartInNaturalOrder) {
    FakeSerialTree tree;
    PlugTheUsualSet(tree);
    const std::vector<SerialPortInfo> ports = List(tree);

    struct Expected {
        std::string tty, description, vidPid, serial, stableLink;
        bool builtIn;
    };
    const Expected expected[] = {
        {"ttyACM0", "KVR-USB Bridge (Acme)", "2e8a:000a", "E6614C31", kBridgeLink, false},
        {"ttyS0", "Встроенный последовательный порт", "", "", "", true},
        {"ttyUSB0", "USB Serial", "1a86:7523", "", kCh340Link, false},
        {"ttyUSB1", "FT232R USB UART (FTDI)", "0403:6001", "A50285BI", kFtdiALink, false},
    };
    ASSERT_EQ(ports.size(), std::size(expected));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.tty);
        EXPECT_EQ(ports[i].path, tree.node(e.tty));
        EXPECT_EQ(ports[i].description(), e.description);
        EXPECT_EQ(ports[i].vidPid, e.vidPid);
        EXPECT_EQ(ports[i].serial, e.serial);
        EXPECT_EQ(ports[i].stableName, e.stableLink.empty() ? "" : tree.byId(e.stableLink));
        EXPECT_EQ(ports[i].builtIn, e.builtIn);
    }

    // The bare list the callers of old take is the same ports in the same order.
    CSerialCom::PortList names;
    const int n = CSerialCom::EnumeratePorts(names, tree.sysClassTty(), tree.dev());
    ASSERT_EQ(n, static_cast<int>(ports.size()));
    for (int i = 0; i < n; ++i) EXPECT_EQ(names[i], ports[i].path);
}

TEST(SerialPortInfo, AnAdapterKeepsItsIdentityUnderAnotherNumber) {
    std::string ftdiA, ftdiB, ch340;
    {
        FakeSerialTree yesterday;
        yesterday.AddUsbSerial("ttyUSB0", kFtdiA, kFtdiALink);
        yesterday.AddUsbSerial("ttyUSB1", kFtdiB, kFtdiBLink);
        yesterday.AddUsbSerial("ttyUSB2", kCh340, kCh340Link);
        const auto ports = List(yesterday);
        ASSERT_EQ(ports.size(), 3u);
        ftdiA = ports[0].identity();
        ftdiB = ports[1].identity();
        ch340 = ports[2].identity();
    }
    // Twins of one model are told apart by their serial numbers.
    EXPECT_NE(ftdiA, ftdiB);
    EXPECT_NE(ftdiA, ch340);

    FakeSerialTree today;  // plugged in the other order
    today.AddUsbSerial("ttyUSB0", kCh340, kCh340Link);
    today.AddUsbSerial("ttyUSB1", kFtdiB, kFtdiBLink);
    today.AddUsbSerial("ttyUSB2", kFtdiA, kFtdiALink);
    const auto ports = List(today);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].identity(), ch340);
    EXPECT_EQ(ports[1].identity(), ftdiB);
    EXPECT_EQ(ports[2].identity(), ftdiA);

    // The two ports of a dual adapter share its serial number but not their identity.
    FakeSerialTree dual;
    FakeSerialTree::UsbDevice second = kFtdiA;
    second.interfaceNumber = 1;
    dual.AddUsbSerial("ttyUSB0", kFtdiA, "");
    dual.AddUsbSerial("ttyUSB1", second, "");
    const auto both = List(dual);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NE(both[0].identity(), both[1].identity());
    // A port off USB is known by its path.
    FakeSerialTree uart;
    uart.AddUart("ttyS3");
    EXPECT_EQ(List(uart).at(0).identity(), uart.node("ttyS3"));
}

TEST(SerialPortInfo, StringsFromTheAdapterAreMadeSafeToShow) {
    FakeSerialTree tree;
    FakeSerialTree::UsbDevice odd{"10c4", "ea60", "", "", "X\x01Y"};
    odd.product = std::string("CP2102 \xff\xfe UART\tBridge ") + std::string(400, 'z');
    odd.manufacturer = "\xd0\x9e\xd0\x9e\xd0\x9e \xd0";  // Cyrillic, then a cut sequence
    tree.AddUsbSerial("ttyUSB0", odd, "");
    const auto ports = List(tree);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].serial, "X?Y");
    EXPECT_EQ(ports[0].manufacturer, "ООО ?");
    EXPECT_EQ(ports[0].product.rfind("CP2102 ?? UART?Bridge zzz", 0), 0u) << ports[0].product;
    EXPECT_LE(ports[0].product.size(), 256u);
    EXPECT_EQ(ports[0].stableName, "");
    // Without any strings the adapter is still named by what it is.
    FakeSerialTree bare;
    bare.AddUsbSerial("ttyUSB0", {"10c4", "ea60", "", "", ""}, "");
    EXPECT_EQ(List(bare).at(0).description(), "USB 10c4:ea60");
}

TEST(SerialPortInfo, AStableNameResolvesToItsDevice) {
    FakeSerialTree tree;
    PlugTheUsualSet(tree);
    fs::create_symlink("../../ttyUSB9", tree.byId("usb-gone-if00-port0"));  // its adapter is gone
    const SerialPortRoots roots{tree.sysClassTty(), tree.dev()};
    const std::string ftdi = fs::canonical(tree.node("ttyUSB1")).string();
    struct Case {
        std::string name, resolved;
    };
    const Case cases[] = {
        {kFtdiALink, ftdi},
        {tree.byId(kFtdiALink), ftdi},
        {"usb-gone-if00-port0", "usb-gone-if00-port0"},
        {tree.node("ttyUSB0"), tree.node("ttyUSB0")},
        {"Нет портов", "Нет портов"},
        {"COM3", "COM3"},
        {"..", ".."},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePortName(c.name, roots), c.resolved) << c.name;
}

// An FTDI adapter tells its latency timer in sysfs, by its device path or its stable name; a
// port without one (an ACM bridge, a UART, no such port) has none.
TEST(SerialPortInfo, TheLatencyTimerOfAUsbAdapter) {
    FakeSerialTree tree;
    PlugTheUsualSet(tree);
    std::ofstream(tree.sysClassTty() + "/ttyUSB1/device/latency_timer") << "16\n";
    const SerialPortRoots roots{tree.sysClassTty(), tree.dev()};
    EXPECT_EQ(UsbLatencyTimerMs(tree.node("ttyUSB1"), roots), 16);
    EXPECT_EQ(UsbLatencyTimerMs(kFtdiALink, roots), 16);
    EXPECT_EQ(UsbLatencyTimerMs(tree.node("ttyUSB0"), roots), -1);
    EXPECT_EQ(UsbLatencyTimerMs(tree.node("ttyS0"), roots), -1);
    EXPECT_EQ(UsbLatencyTimerMs(tree.node("ttyUSB9"), roots), -1);
}

}  // namespace
