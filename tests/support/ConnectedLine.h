// The line as Connect leaves it, for tests of what comes after Connect (Read, Write, the
// test poll) without Connect's own exchanges: the port opened from the factory link settings
// at `device` (address 1, Modbus), then Connect's reply time-outs. A test that wants a silent
// module to fail sooner gives a shorter total.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimProcess.h"
#include "model/ModuleParamRecord.h"
#include "ops/Connect.h"
#include "ops/ModuleLine.h"

// Success, or a failure that carries the refusal's message.
::testing::AssertionResult OpenAsConnectLeavesIt(ModuleLine& line, const std::string& device,
                                                 int totalTimeoutMs = kConnectTotalTimeoutMs);

// A kvr-sim module started with `simOptions` and connected over Modbus at the factory link
// settings, the record holding what it reported. `ok` says whether both happened.
struct ConnectedModule {
    explicit ConnectedModule(std::vector<std::string> simOptions);
    SimProcess sim;
    ModuleLine line;
    ModuleParamRecord record;
    bool ok = false;
};

// A kvr-sim module started with `simOptions` and the line opened as Connect leaves it (see
// OpenAsConnectLeavesIt), without Connect's exchanges: the simulator has seen nothing yet.
// `opened` carries the reason when the start or the open failed.
struct OpenedModule {
    explicit OpenedModule(std::vector<std::string> simOptions, int totalTimeoutMs = kConnectTotalTimeoutMs);
    SimProcess sim;
    ModuleLine line;
    ::testing::AssertionResult opened;
};
