// qrt-cli ports and --port by stable name, against a serial device tree of the test's own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "CliRun.h"
#include "FakeSerialTree.h"
#include "cli/ExitCodes.h"

namespace {

using namespace fake_usb;

// The JSON without the blanks between its tokens, so that the layout of the writer does not
// matter, the values do.
std::string Compact(const std::string& json) {
    // Blanks inside a quoted string are part of a value and stay; those between tokens go. `{"a":
    // "b c"}` becomes `{"a":"b c"}`.
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out += c;
            // A backslash takes the next character along with it, so an escaped quote does not end
            // the string. Without this, the blanks after `\"` in a value would be dropped as if
            // they stood between tokens.
            if (c == '\\' && i + 1 < json.size())
                out += json[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
            out += c;
        }
    }
    return out;
}

// Counts code points by leaving out UTF-8 continuation bytes, those of the form 10xxxxxx. "Порт"
// is 8 bytes and counts as 4. Column positions have to be compared this way, because a Cyrillic
// heading takes two bytes a letter while the device names below it take one.
std::size_t Chars(const std::string& utf8) {
    std::size_t n = 0;
    for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// qrt-cli looks at the tree while this lives.
class SerialRoot {
  public:
    // The last argument overwrites a value already set, so a second SerialRoot made in the same
    // test takes over from the first.
    explicit SerialRoot(const FakeSerialTree& tree) { setenv("QRT_CLI_SERIAL_ROOT", tree.root().c_str(), 1); }
    // Unsets the variable and does not put an earlier value back. Where two of these live in one
    // test, the tree of the first is not in force again after the second has gone.
    ~SerialRoot() { unsetenv("QRT_CLI_SERIAL_ROOT"); }
    // The destructor of a copy would unset the variable while the original still lives.
    SerialRoot(const SerialRoot&) = delete;
    SerialRoot& operator=(const SerialRoot&) = delete;
};

// Adds six nodes, of which the tests expect four to be listed: ttyS1 and tty1 must not appear.
// ttyUSB1 goes in before ttyUSB0, so a listing in the order of adding would fail the comparison.
void PlugTheUsualSet(FakeSerialTree& tree) {
    tree.AddUsbSerial("ttyUSB1", kFtdiA, kFtdiALink);
    tree.AddUsbSerial("ttyUSB0", kCh340, kCh340Link);
    tree.AddAcm("ttyACM0", kBridge, kBridgeLink);
    tree.AddUart("ttyS0");
    tree.AddUart("ttyS1", 0);
    tree.AddVirtual("tty1");
}

TEST(CliPorts, JsonGivesEachPortWithWhatIsKnownOfIt) {
    FakeSerialTree tree;
    PlugTheUsualSet(tree);
    SerialRoot root(tree);
    const ProgramRun r = RunCli({"ports", "--json"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one JSON line: " << r.out;
    // Writes one port object with its keys in a fixed order, since the whole output is compared as
    // a string. An empty link stands for a port without a stable name and gives an empty value;
    // the key is still there.
    auto port = [&](const char* tty, const std::string& link, const char* description, const char* vidPid,
                    const char* serial) {
        return "{\"path\":\"" + tree.node(tty) + "\",\"stableName\":\"" +
               (link.empty() ? "" : tree.byId(link)) + "\",\"description\":\"" + description +
               "\",\"vidPid\":\"" + vidPid + "\",\"serial\":\"" + serial + "\"}";
    };
    // Sorted by path: ttyACM0, ttyS0, ttyUSB0, ttyUSB1.
    const std::string expected =
        "{\"ports\":[" + port("ttyACM0", kBridgeLink, "KVR-USB Bridge (Acme)", "2e8a:000a", "E6614C31") +
        "," + port("ttyS0", "", "Встроенный последовательный порт", "", "") + "," +
        port("ttyUSB0", kCh340Link, "USB Serial", "1a86:7523", "") + "," +
        port("ttyUSB1", kFtdiALink, "FT232R USB UART (FTDI)", "0403:6001", "A50285BI") + "]}";
    EXPECT_EQ(Compact(r.out), expected);

    // A system without ports is a success with an empty array, not an error.
    FakeSerialTree empty;
    SerialRoot none(empty);
    const ProgramRun nothing = RunCli({"ports", "--json"});
    EXPECT_EQ(nothing.status, kExitOk);
    EXPECT_EQ(Compact(nothing.out), "{\"ports\":[]}");
}

TEST(CliPorts, TableLinesUpOnePortALine) {
    FakeSerialTree tree;
    PlugTheUsualSet(tree);
    SerialRoot root(tree);
    const ProgramRun r = RunCli({"ports"});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    std::vector<std::string> lines;
    // `end` gets its value in the condition before anything reads it, and the next search starts
    // one past the newline. Text after the last newline would not be collected.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    // The heading and four ports.
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0].rfind("Порт", 0), 0u) << lines[0];
    // Every column starts where its heading does, "-" where nothing is known.
    const std::string heading = lines[0];
    // This is an offset in bytes, so it is compared with another line only after both prefixes
    // have gone through Chars.
    const std::size_t descriptionAt = heading.find("Описание");
    ASSERT_NE(descriptionAt, std::string::npos);
    const std::string uart = lines[2];
    EXPECT_EQ(uart.rfind(tree.node("ttyS0") + " ", 0), 0u) << uart;
    EXPECT_NE(uart.find("  -  "), std::string::npos) << uart;
    const std::string ftdi = lines[4];
    EXPECT_EQ(ftdi.rfind(tree.node("ttyUSB1") + " ", 0), 0u) << ftdi;
    // The stable name as --port takes it, without the folder every such name shares.
    EXPECT_NE(ftdi.find(std::string("  ") + kFtdiALink + "  "), std::string::npos) << ftdi;
    EXPECT_EQ(ftdi.find("by-id"), std::string::npos) << ftdi;
    EXPECT_NE(ftdi.find("FT232R USB UART (FTDI)"), std::string::npos);
    // The serial number closes the line, two blanks after the vendor and product pair, with no
    // padding behind it.
    EXPECT_EQ(ftdi.substr(ftdi.size() - std::string("0403:6001  A50285BI").size()), "0403:6001  A50285BI");
    // The description column is lined up under its heading.
    EXPECT_EQ(Chars(ftdi.substr(0, ftdi.find("FT232R USB UART (FTDI)"))),
              Chars(heading.substr(0, descriptionAt)));

    FakeSerialTree empty;
    SerialRoot none(empty);
    EXPECT_EQ(RunCli({"ports"}).out, "Нет портов\n");
}

TEST(CliPorts, PortTakesTheStableName) {
    // The simulator has to run first, because its terminal is the target of the link made below.
    SimProcess sim({"--type", "0"});
    ASSERT_TRUE(sim.started());
    FakeSerialTree tree;
    PlugTheUsualSet(tree);
    // The FTDI adapter's node leads to the simulated module.
    std::filesystem::remove(tree.node("ttyUSB1"));
    // create_symlink fails on a name that exists, which is why the node from PlugTheUsualSet is
    // removed first. The stable name now leads to ttyUSB1 and from there to the simulator's
    // terminal.
    std::filesystem::create_symlink(sim.path(), tree.node("ttyUSB1"));
    SerialRoot root(tree);
    // Both spellings are accepted: the bare name, as the table prints it, and the full path, as
    // the JSON gives it.
    for (const std::string& name : {std::string(kFtdiALink), tree.byId(kFtdiALink)}) {
        const ProgramRun r = RunCli({"info", "--port", name, "--json"});
        EXPECT_EQ(r.status, kExitOk) << name << ": " << r.err;
        EXPECT_EQ(JsonValue(r.out, "moduleType"), "0");
    }
    // A stable name whose adapter is gone names no device.
    const ProgramRun gone = RunCli({"info", "--port", "usb-FTDI_FT232R_USB_UART_GONE-if00-port0"});
    // Bad input rather than a port error: the name leads to no device, so there is nothing to try
    // to open.
    EXPECT_EQ(gone.status, kExitBadInput) << gone.err;
    EXPECT_EQ(Count(gone.err, "Устройство связи с интерфейсом RS485 через COM порт не обнаружено"), 1u)
        << gone.err;
}

}  // namespace
