// Who else has a port open: other programs that hold the same device, found before our open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PortSharer.h"
#include "Pty.h"
#include "ScratchDir.h"
#include "SimProcess.h"
#include "link/serialports.h"

namespace {

struct Seen {
    long pid;
    std::string program;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Holders(const std::string& device) {
    std::vector<Seen> seen;
    for (const PortHolder& h : OtherPortHolders(device)) seen.push_back({h.pid, h.program});
    return seen;
}

// Each case: how many unlocked sharers open the terminal, and by which name the lookup asks.
TEST(PortHolders, NamesEveryOtherProgramOnTheDevice) {
    struct Case {
        const char* what;
        int sharers;
        bool askByLink;   // the lookup is given a symbolic link to the device
        bool openByLink;  // the sharers open it through that link
    };
    const Case cases[] = {
        {"nobody else", 0, false, false},
        {"one sharer", 1, false, false},
        {"two sharers, in pid order", 2, false, false},
        {"asked by a link to the device", 1, true, false},
        {"opened through a link", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty(Pty::Start::Raw);  // this process holds both sides: never counted
        ASSERT_TRUE(pty.IsOpen());
        ScratchDir dir;
        const std::string link = dir.File("port");
        std::filesystem::create_symlink(pty.Path(), link);

        std::vector<std::unique_ptr<PortSharer>> sharers;
        std::vector<Seen> expected;
        for (int i = 0; i < c.sharers; ++i) {
            const std::string name = "qrt-sharer-" + std::to_string(i);
            sharers.push_back(std::make_unique<PortSharer>(c.openByLink ? link : pty.Path(), name));
            ASSERT_TRUE(sharers.back()->holding());
            expected.push_back({sharers.back()->pid(), name});
        }
        std::sort(expected.begin(), expected.end(),
                  [](const Seen& a, const Seen& b) { return a.pid < b.pid; });
        EXPECT_EQ(Holders(c.askByLink ? link : pty.Path()), expected);
    }
}

// The simulator serves its pseudo-terminal and keeps the slave side open as well: it is the
// module at the far end, not a second program on the port.
TEST(PortHolders, TheProgramServingAPseudoTerminalIsNotASharer) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(Holders(sim.path()), std::vector<Seen>{});
    PortSharer sharer(sim.path(), "qrt-logger");
    ASSERT_TRUE(sharer.holding());
    EXPECT_EQ(Holders(sim.path()), (std::vector<Seen>{{sharer.pid(), "qrt-logger"}}));
}

TEST(PortHolders, ADeviceThatIsNotThereHasNoHolders) {
    EXPECT_TRUE(OtherPortHolders("/dev/qrt-no-such-port").empty());
}

}  // namespace
