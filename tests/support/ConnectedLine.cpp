/*
 * Brings a simulated module and its line to the point where a test can start. One way runs the
 * whole Connect and keeps the values read; the other only opens the port and sets the reply
 * time-outs. In both, the line is left alone if the simulator did not start.
 */
#include "ConnectedLine.h"

#include <utility>

#include "ops/OpenPort.h"

namespace {

// Collects the messages, one per line, so that a refused open can be explained in the test's
// failure.
struct Said : Operator {
    std::string texts;
    void message(std::string_view text) override { texts.append(text).append("\n"); }
    void status(std::string_view text) override { texts.append(text).append("\n"); }
};

}  // namespace

::testing::AssertionResult OpenAsConnectLeavesIt(ModuleLine& line, const std::string& device,
                                                 int totalTimeoutMs) {
    LinkSettings settings;
    settings.device = device;
    ModuleParamRecord record;  // the open copies the settings' protocol here; nobody needs it
    Said op;
    if (!OpenPortFromSettings(line, settings, record, op))
        return ::testing::AssertionFailure() << "the port did not open: " << op.texts;
    if (!line.port.SetReplyTimeouts(line.modbusExchange->silentIntervalMs, kConnectExpectedBytes,
                                    totalTimeoutMs))
        return ::testing::AssertionFailure() << "the reply time-outs could not be set";
    return ::testing::AssertionSuccess();
}

ConnectedModule::ConnectedModule(std::vector<std::string> simOptions) : sim(std::move(simOptions)) {
    if (!sim.started()) return;
    LinkSettings s;
    s.device = sim.path();
    Said op;
    const ConnectResult r = ConnectModule(line, s, record, op);
    ok = r.ok();
    // Copies whatever items were read, even if Connect failed; tests should look at ok first.
    for (const auto& item : r.read.items) record.at(item.field) = item.value;
}

OpenedModule::OpenedModule(std::vector<std::string> simOptions, int totalTimeoutMs)
    : sim(std::move(simOptions)), opened(::testing::AssertionFailure() << "the simulator did not start") {
    // The failure preset above stands unless the simulator started.
    if (sim.started()) opened = OpenAsConnectLeavesIt(line, sim.path(), totalTimeoutMs);
}
