/*
 * Runs the connect operation against a simulated module and checks what it leaves in its result,
 * the parameter record and the line. Each test starts a simulator, points the link settings at its
 * port and passes a Recorder, which keeps messages, status texts and the GUI callback in one
 * ordered list. Where the exact traffic matters, the simulator's log of received requests is
 * compared as well. The cases go from each known module type to an unknown name, a module still in
 * DCON mode and one that does not answer.
 */
#include "ops/Connect.h"

#include <gtest/gtest.h>

#include "Recorder.h"
#include "SimProcess.h"
#include "model/GridLayout.h"
#include "model/ModuleCatalogue.h"
#include "ops/ReadParams.h"
#include "protocol/Outcome.h"

namespace {

// Only the port is set. The other settings keep their defaults, which the tests rely on as address
// 1 and Modbus RTU.
LinkSettings LinkTo(const SimProcess& sim) {
    LinkSettings s;
    s.device = sim.path();
    return s;
}

struct TypeCase {
    int type;
    std::size_t items;  // groups 0 and 1 without 1.2, then the type's I/O items
};

class ConnectEachType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ConnectEachType, IdentifiesTheModuleAndDecodesItsGrid) {
    const TypeCase c = GetParam();
    SimProcess sim({"--type", std::to_string(c.type), "--firmware", "03.07"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    const ConnectResult r =
        ConnectModule(line, LinkTo(sim), record, op, [&](const ConnectResult&) { op.mark("apply"); });

    ASSERT_TRUE(r.ok());
    // The GUI's step runs after a successful read but before the final status, so the person is
    // not told that the connect is done while the screen still shows old values.
    EXPECT_EQ(op.said, (std::vector<std::string>{"apply", Status(Text(OpsMsg::ConnectDone))}));
    EXPECT_EQ(r.moduleType, c.type);
    EXPECT_EQ(record.moduleTypeCode(), c.type);
    EXPECT_EQ(r.name, ReportedNameOf(c.type));
    EXPECT_EQ(r.description, ModuleTypeText(c.type));
    EXPECT_EQ(r.firmware, "03.07");
    EXPECT_FALSE(r.dconSwitched);
    EXPECT_EQ(r.read.items.size(), c.items);
    EXPECT_EQ(r.read.block.replyAddress, 1);
    EXPECT_FALSE(r.read.dconChecksumItemEnabled);
    // Each decoded item must have a place in the grid of this type; an item without one could not
    // be shown.
    for (const auto& item : r.read.items) EXPECT_NE(GridItemAt(c.type, item.pos), nullptr);
    EXPECT_TRUE(line.port.IsOpen());
    // The settings just used stay: address, protocol from the link.
    EXPECT_EQ(line.modbusExchange->request.address, 1);
    EXPECT_EQ(record.text(field::protocol), "Modbus RTU");
}

// Eight items are common to the types, as the unknown module below shows, and the rest are I/O
// items: 14 = 8 + 6, 10 = 8 + 2 and 40 = 8 + 32.
INSTANTIATE_TEST_SUITE_P(SixTypes, ConnectEachType,
                         ::testing::Values(TypeCase{0, 14}, TypeCase{1, 14}, TypeCase{10, 10},
                                           TypeCase{11, 10}, TypeCase{20, 40}, TypeCase{21, 40}));

TEST(Connect, UnknownNameGivesTypeHundredAndOnlyTheCommonItems) {
    // The simulator behaves as type 10 but reports another name. The type is found from the
    // reported name alone, so the result must be unknown and not 10.
    SimProcess sim({"--type", "10", "--name", "NOSUCHMOD"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    const ConnectResult r = ConnectModule(line, LinkTo(sim), record, op);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(op.said, (std::vector<std::string>{Status(Text(OpsMsg::ConnectDone))}));
    EXPECT_EQ(r.name, "NOSUCHMOD");
    EXPECT_EQ(r.moduleType, kUnknownModuleType);
    EXPECT_EQ(r.description, "Неизвестный тип модуля");
    EXPECT_EQ(r.firmware, "01.02");
    EXPECT_EQ(GridLayoutFor(r.moduleType), nullptr);
    // No layout: nothing beyond groups 0 and 1, so no I/O item can be touched.
    for (const auto& item : r.read.items) EXPECT_LT(item.pos.group, 2);
    EXPECT_EQ(r.read.items.size(), 8u);
}

TEST(Connect, DconModuleIsSwitchedToModbusWithItsOwnChecksumSetting) {
    SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "on", "--address", "3"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s = LinkTo(sim);
    s.address = 3;
    s.protocol = Protocol::Dcon;
    // The module already expects checksums, so the very first request has to carry one; the flag
    // cannot wait for the module's reply.
    s.dconChecksum = true;
    const ConnectResult r = ConnectModule(line, s, record, op);

    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.dconSwitched);
    EXPECT_EQ(op.said,
              (std::vector<std::string>{Msg(Text(OpsMsg::DconSwitched)), Status(Text(OpsMsg::ConnectDone))}));
    EXPECT_TRUE(line.dconExchange->checksumOn);
    // The grid and the record still name DCON; item 0.5 shows the program's flag.
    EXPECT_EQ(record.text(field::protocol), "DCON");
    EXPECT_EQ(record.text(field::dconChecksum), "Включен");
    EXPECT_TRUE(r.read.dconChecksumItemEnabled);
    // Stays false when item 0.5 is absent, so the check below covers both its presence and its
    // text.
    bool checksumItem = false;
    for (const auto& item : r.read.items)
        if (item.pos == GridPos{0, 5}) checksumItem = std::get<std::string>(item.value) == "Включен";
    EXPECT_TRUE(checksumItem);
    const auto rx = sim.requests();
    ASSERT_GE(rx.size(), 3u);
    // The last two characters are the low byte of the sum of those before them: "$03HC0" adds up
    // to 0x142, which gives 42.
    EXPECT_EQ(rx[0], "$03HC042\\r");
    EXPECT_EQ(rx[1], "$03P0C07A\\r");
    EXPECT_TRUE(Eventually([&] { return sim.stateValue("protocol") == "modbus"; }));

    // The module now answers over Modbus.
    Recorder readOp;
    EXPECT_TRUE(ReadParams(line, record, readOp).ok());
}

TEST(Connect, DconChecksumFlagFollowsTheModulesReply) {
    SimProcess sim({"--protocol", "dcon", "--dcon-checksum", "off"});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s = LinkTo(sim);
    s.protocol = Protocol::Dcon;
    line.dconExchange->checksumOn = true;  // left from an earlier run; item 7 says off
    const ConnectResult r = ConnectModule(line, s, record, op);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(line.dconExchange->checksumOn);
    const auto rx = sim.requests();
    ASSERT_GE(rx.size(), 2u);
    // No checksum here although the line's flag was on: the link settings replace a flag left from
    // earlier before anything is sent.
    EXPECT_EQ(rx[0], "$01H\\r");
    EXPECT_EQ(rx[1], "$01P0\\r");
}

TEST(Connect, ModbusProtocolSendsNoDconAndLeavesTheChecksumFlag) {
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    // Neither this text in the record nor the link setting below may raise the line's flag, since
    // both concern DCON only.
    record.at(field::dconChecksum) = std::string("Включен");
    Recorder op;
    LinkSettings s = LinkTo(sim);
    s.dconChecksum = true;  // not read with Modbus RTU
    ASSERT_TRUE(ConnectModule(line, s, record, op).ok());
    EXPECT_FALSE(line.dconExchange->checksumOn);
    const auto rx = sim.requests();
    ASSERT_EQ(rx.size(), 1u);
    // One read of holding registers: address 1, function 3, start 0, 0x1A = 26 registers, then the
    // CRC. The module's identity and its grid both come from this single block.
    EXPECT_EQ(rx[0], "01 03 00 00 00 1A C4 01");
}

TEST(Connect, FailedConnectLeavesTheRecordsTypeAndSkipsTheGuiSteps) {
    SimProcess sim({"--protocol", "dcon"});  // a DCON module asked over Modbus does not answer
    ASSERT_TRUE(sim.started());
    ModuleLine line;
    ModuleParamRecord record;
    // Set beforehand to a type the simulator does not have, so that a failed connect which touched
    // the record would show.
    record.at(field::moduleType) = std::int32_t{21};
    Recorder op;
    const ConnectResult r =
        ConnectModule(line, LinkTo(sim), record, op, [&](const ConnectResult&) { op.mark("apply"); });
    EXPECT_EQ(r.failure, OpFailure::NoReply);
    // The failure message is the whole list: neither "apply" nor the final status may follow it.
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg(ModbusOutcomeMessage(kModbusNoReply))}));
    EXPECT_EQ(record.moduleTypeCode(), 21);
    // A connect that gets no reply leaves the port open, so a caller cannot take an open port as a
    // sign of success.
    EXPECT_TRUE(line.port.IsOpen());
}

}  // namespace
