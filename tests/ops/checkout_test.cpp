// The I/O checkout's core: the recording of the poll's cycles, the checklist, the CSV of a
// recording and its reading back, the HTML report; and the recording of a real poll of kvr-sim
// whose inputs follow a schedule.
#include "ops/Checkout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ConnectedLine.h"
#include "SimProcess.h"
#include "ops/CheckoutReport.h"
#include "ops/CsvWriter.h"
#include "text/Lang.h"
#include "text/OpsMsg.h"

namespace {

// Builds a sample in which inputs, counters and outputs all count as read. Bit n of a mask is
// channel n, and the listed counters fill the inputs from 0 up, so {0, 0, 7} gives input 2 the
// value 7. A test that needs a partly read cycle clears the flags afterwards.
TestSample Sample(std::uint16_t inputs, std::uint16_t outputs,
                  std::initializer_list<std::uint16_t> counters = {}) {
    TestSample s;
    s.ok = s.inputsRead = s.countersRead = s.outputsRead = true;
    s.inputStates = inputs;
    s.outputStates = outputs;
    std::size_t i = 0;
    for (const auto c : counters) s.counters[i++] = c;
    return s;
}

// A cycle whose read flags are all left unset. The recording still counts it, but as a gap on the
// channels and not as a change to OFF.
TestSample Unread() {
    return TestSample{};
}

// Splits a CSV into records and cells. Every record must end in CRLF, the last one too, because
// the next position is taken as end + 2. A line break inside a quoted cell would split its record;
// the writer avoids that by replacing such breaks.
std::vector<std::vector<std::string>> Rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::size_t pos = 0;
    while (pos < csv.size()) {
        const std::size_t end = csv.find("\r\n", pos);
        rows.push_back(CsvSplit(std::string_view(csv).substr(pos, end - pos), ','));
        pos = end + 2;
    }
    return rows;
}

// The rows of one kind, as "cycle channel state counter".
std::vector<std::string> RowsOf(const std::string& csv, const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& r : Rows(csv)) {
        // The time in r[2] is left out so that the expected lists stay short. The counter is added
        // only when its cell is filled, which is why a bare cycle row comes out as "1" with two
        // spaces after it.
        if (r[0] == kind) out.push_back(r[1] + " " + r[3] + " " + r[4] + (r[5].empty() ? "" : " " + r[5]));
    }
    return out;
}

// The expected texts are literal Russian, and the language is shared by all tests in the process.
// It is set before each test and put back afterwards, so a test that turns to English cannot
// affect the next one, even when an ASSERT ends it early.
class Checkout : public ::testing::Test {
  protected:
    void SetUp() override { SetLang(Lang::Ru); }
    void TearDown() override { SetLang(Lang::Ru); }
};

TEST_F(Checkout, RecordsChangesAtTheirCyclesAndTicksTheChecklist) {
    CheckoutRecording r;
    // Three inputs and two outputs. Channels are also numbered in one row, inputs first, so out1
    // is index 3 + 1 = 4 in events().
    r.start(3, 2);
    EXPECT_EQ(r.channelCount(), 5);
    EXPECT_EQ(CheckoutProgressText(r), "0 из 5 каналов проверено");
    r.addCycle(Sample(0b000, 0b00, {0, 0, 7}), 0);     // 1: everything OFF, counter 2 at 7
    r.addCycle(Sample(0b001, 0b00, {1, 0, 7}), 1000);  // 2: in0 ON
    // The call comes between two cycles and belongs to the one added next: after cycle 2 it is
    // recorded as a switch at cycle 3.
    r.switchOutput(1, true);                           // the person switches out1 ON
    r.addCycle(Sample(0b001, 0b00, {1, 0, 7}), 2000);  // 3: the switch is written
    r.addCycle(Sample(0b000, 0b10, {1, 5, 7}), 3000);  // 4: in0 OFF, in1 pulsed 5 times unseen, out1 ON
    r.addCycle(Unread(), 4000);                        // 5: nothing read
    r.addCycle(Sample(0b010, 0b10, {1, 6, 7}), 5000);  // 6: in1 ON once

    // The unread cycle 5 is counted and kept like the others; otherwise the cycle numbers after it
    // would shift.
    EXPECT_EQ(r.cycles(), 6u);
    EXPECT_EQ(r.recordedCycles(), 6u);
    const ChannelCheck& in0 = *r.channel(true, 0);
    EXPECT_TRUE(in0.seenOn);
    EXPECT_TRUE(in0.seenOff);
    EXPECT_EQ(in0.firstOnCycle, 2u);
    EXPECT_EQ(in0.firstOffCycle, 1u);
    EXPECT_EQ(in0.timesOn, 1u);
    // OFF to ON at cycle 2 and ON to OFF at cycle 4. The first read sets the starting state and is
    // not a change.
    EXPECT_EQ(in0.stateChanges, 2u);
    EXPECT_EQ(in0.counterIncrements, 1u);
    EXPECT_TRUE(in0.proven());
    EXPECT_FALSE(in0.chattering());

    const ChannelCheck& in1 = *r.channel(true, 1);
    // 0 to 5 at cycle 4 gives five pulses and 5 to 6 at cycle 6 gives one more. The unread cycle
    // between them neither resets the counter nor adds to it.
    EXPECT_EQ(in1.counterIncrements, 6u);
    EXPECT_EQ(in1.stateChanges, 1u);
    // Six pulses against a single visible change: the counter saw far more than the states can
    // explain. Chattering is only a remark on the result, so the input still counts as proven.
    EXPECT_TRUE(in1.chattering());
    EXPECT_TRUE(in1.proven());
    EXPECT_EQ(CheckoutResultText(in1), "проверен; дребезг: 6 имп. при 1 перекл.");

    const ChannelCheck& in2 = *r.channel(true, 2);
    EXPECT_FALSE(in2.seenOn);
    EXPECT_EQ(in2.counter, 7);
    // The first counter value read is the baseline, so pulses from before the recording do not
    // count: 7 at the start and 7 at the end give 0.
    EXPECT_EQ(in2.counterIncrements, 0u);
    EXPECT_EQ(CheckoutResultText(in2), "не видно ВКЛ");

    const ChannelCheck& out1 = *r.channel(false, 1);
    EXPECT_EQ(out1.switches, 1u);
    EXPECT_EQ(out1.firstSwitchCycle, 3u);
    EXPECT_EQ(out1.firstOnCycle, 4u);
    // Switching an output and reading it back ON is not enough. An output is proven only once a
    // person has confirmed it, which setConfirmed() does below.
    EXPECT_FALSE(out1.proven());
    EXPECT_EQ(CheckoutResultText(out1), "переключен, не подтвержден");
    EXPECT_EQ(CheckoutResultText(*r.channel(false, 0)), "не переключался");
    // Only in0 and in1 count here: in2 was never ON, out0 was never switched and out1 waits for
    // its confirmation.
    EXPECT_EQ(CheckoutProgressText(r), "2 из 5 каналов проверено");
    r.setConfirmed(1, true);
    EXPECT_TRUE(r.channel(false, 1)->proven());
    EXPECT_EQ(CheckoutProgressText(r), "3 из 5 каналов проверено");
    // The texts are built at each call from the current language, so the same recording reads in
    // English without being made again.
    SetLang(Lang::En);
    EXPECT_EQ(CheckoutProgressText(r), "3 of 5 channels proven");
    EXPECT_EQ(CheckoutResultText(in1), "proven; chattering: 6 pulses, 1 changes");

    // Changes only: the first read of every channel, then what changed.
    ASSERT_EQ(r.events(0).size(), 3u);  // in0: cycles 1, 2, 4
    EXPECT_EQ(r.events(0)[1].cycle, 2u);
    EXPECT_EQ(r.events(0)[1].mark, CheckoutMark::On);
    ASSERT_EQ(r.events(4).size(), 3u);  // out1: read OFF at 1, switched at 3, read ON at 4
    EXPECT_EQ(r.events(4)[1].mark, CheckoutMark::SwitchOn);
    EXPECT_EQ(r.events(4)[1].cycle, 3u);
    ASSERT_EQ(r.gaps(0).size(), 1u);
    EXPECT_EQ(r.gaps(0)[0].cycle, 5u);
    // A cycle with nothing read leaves its gap on every channel, not just on those that changed
    // around it.
    EXPECT_EQ(r.gaps(1).size(), 1u);
}

TEST_F(Checkout, TheCsvHoldsTheRowsOfTheScheduleAndReadsBackToTheSameChecklist) {
    CheckoutRecording r;
    r.start(2, 1);
    r.addCycle(Sample(0b00, 0b0, {0, 0}), 0);
    r.switchOutput(0, true);
    r.addCycle(Sample(0b01, 0b0, {1, 0}), 1002);
    r.addCycle(Sample(0b01, 0b1, {1, 3}), 2001);
    TestSample partial = Sample(0b00, 0, {1, 3});
    // Inputs and counters stay valid in this cycle while the outputs are missing. The CSV must
    // then hold the change of in0 at cycle 4 together with a "nodata" row for the outputs alone.
    partial.outputsRead = false;
    partial.ok = false;
    r.addCycle(partial, 3003);
    r.setConfirmed(0, true);
    // One note with everything that could break a cell: a leading formula sign, quotes, a comma
    // and a line break.
    r.setNote(true, 1, "=HYPERLINK(\"x\"),\nкнопка \"стоп\"");
    CheckoutHeader h;
    h.name = "=1+2<b>";
    h.type = 0;
    h.firmware = "01.02";
    h.address = 7;
    h.speed = 9600;
    h.protocol = "Modbus RTU";
    h.started = "2026-12-18 04:20:00";
    h.computer = "stand-1";
    h.params = {{"Адрес", "7"}, {"Фильтр, мс", "10"}};
    const std::string csv = CheckoutCsv(h, r);

    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "kind,cycle,time_ms,channel,state,counter,text");
    EXPECT_NE(csv.find("name,,,,,,'=1+2<b>\r\n"), std::string::npos);
    EXPECT_EQ(RowsOf(csv, "cycle"), (std::vector<std::string>{"1  ", "2  ", "3  ", "4  "}));
    // A state row is written when the state or the counter changes: in1 gets one at cycle 3
    // because its counter went from 0 to 3 while it stayed OFF, and none at cycle 4. Output rows
    // have an empty counter cell.
    EXPECT_EQ(RowsOf(csv, "state"),
              (std::vector<std::string>{"1 in0 0 0", "1 in1 0 0", "1 out0 0", "2 in0 1 1", "3 in1 0 3",
                                        "3 out0 1", "4 in0 0 1"}));
    EXPECT_EQ(RowsOf(csv, "switch"), (std::vector<std::string>{"2 out0 1"}));
    EXPECT_EQ(RowsOf(csv, "nodata"), (std::vector<std::string>{"4 outputs "}));
    // A confirmation belongs to the channel and not to a moment, so its cycle cell is empty.
    EXPECT_EQ(RowsOf(csv, "confirmed"), (std::vector<std::string>{" out0 "}));
    EXPECT_NE(csv.find("cycle,2,1002,,,,\r\n"), std::string::npos);
    // The note: an apostrophe before the formula, the line break as its picture, quotes doubled.
    EXPECT_NE(csv.find("note,,,in1,,,\"'=HYPERLINK(\"\"x\"\"),\xE2\x90\x8A"
                       "кнопка \"\"стоп\"\"\"\r\n"),
              std::string::npos);
    EXPECT_TRUE(csv.ends_with("end,4,3003,,,,\r\n"));

    CheckoutHeader h2;
    CheckoutRecording r2;
    std::string error;
    ASSERT_TRUE(ReadCheckoutCsv(csv, h2, r2, error)) << error;
    // The apostrophe put before a formula must be taken off again on reading. Comparing the two
    // files would not show it if it stayed, since a name that already begins with an apostrophe
    // needs no second one.
    EXPECT_EQ(h2.name, h.name);
    EXPECT_EQ(h2.type, 0);
    EXPECT_EQ(h2.firmware, "01.02");
    EXPECT_EQ(h2.address, 7);
    EXPECT_EQ(h2.speed, 9600);
    EXPECT_EQ(h2.started, h.started);
    EXPECT_EQ(h2.computer, "stand-1");
    EXPECT_EQ(h2.params, h.params);
    // h never had this value set; it comes from the recording's own count in the file.
    EXPECT_EQ(h2.polledCycles, 4u);
    EXPECT_EQ(r2.cycles(), 4u);
    EXPECT_EQ(r2.cycleMs(2), 1002u);
    EXPECT_EQ(CheckoutCsv(h2, r2), csv);  // the same file again
    // The change counts and the proven result have no rows of their own in the file. The reader
    // works them out again from the state and switch rows, so they must come out equal for each
    // channel.
    for (int i = 0; i < r.channelCount(); ++i) {
        const ChannelCheck& a = r.channels()[static_cast<std::size_t>(i)];
        const ChannelCheck& b = r2.channels()[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.proven(), b.proven()) << i;
        EXPECT_EQ(a.counterIncrements, b.counterIncrements) << i;
        EXPECT_EQ(a.stateChanges, b.stateChanges) << i;
        EXPECT_EQ(a.timesOn, b.timesOn) << i;
        EXPECT_EQ(a.switches, b.switches) << i;
        EXPECT_EQ(a.confirmed, b.confirmed) << i;
    }
    // The line break does not come back: its picture is now part of the note. Writing it again
    // changes nothing, which keeps the second file equal to the first.
    EXPECT_EQ(r2.channel(true, 1)->note,
              "=HYPERLINK(\"x\"),\xE2\x90\x8A"
              "кнопка \"стоп\"");
    EXPECT_TRUE(r2.channel(true, 1)->chattering());
}

TEST_F(Checkout, ABrokenCsvIsRefusedWithItsLine) {
    CheckoutHeader h;
    CheckoutRecording r;
    std::string error;
    EXPECT_FALSE(ReadCheckoutCsv("time,name\r\n", h, r, error));
    EXPECT_EQ(error, Text(OpsMsg::CheckoutCsvNotRecording));
    EXPECT_FALSE(ReadCheckoutCsv("", h, r, error));
    const std::string head =
        "kind,cycle,time_ms,channel,state,counter,text\r\ninputs,,,,,,2\r\noutputs,,,,,,0\r\n";
    // The shortest recording that is accepted: the column names, both channel counts, one cycle
    // and one state. The refusals below each change one thing in it.
    EXPECT_TRUE(ReadCheckoutCsv(head + "cycle,1,0,,,,\r\nstate,1,0,in1,1,4,\r\n", h, r, error)) << error;
    EXPECT_TRUE(r.channel(true, 1)->seenOn);
    EXPECT_FALSE(ReadCheckoutCsv(head + "cycle,1,0,,,,\r\nstate,1,0,in2,1,4,\r\n", h, r, error));
    EXPECT_EQ(error, "Запись проверки: строка 5 не понята");
    EXPECT_FALSE(ReadCheckoutCsv(head + "cycle,2,0,,,,\r\n", h, r, error));  // cycle 1 missing
    EXPECT_FALSE(ReadCheckoutCsv(head + "cycle,1,0,,,,\r\nstate,1,0,in0,2,4,\r\n", h, r, error));
    // Only outputs can be switched, so a switch row that names an input is refused.
    EXPECT_FALSE(ReadCheckoutCsv(head + "cycle,1,0,,,,\r\nswitch,1,0,in0,1,,\r\n", h, r, error));
    // The channel counts are fixed once cycles have begun, because the rows already read depend on
    // them.
    EXPECT_FALSE(ReadCheckoutCsv(head + "cycle,1,0,,,,\r\ninputs,,,,,,3\r\n", h, r, error));
    EXPECT_FALSE(ReadCheckoutCsv(head + "bogus,,,,,,\r\n", h, r, error));
    EXPECT_FALSE(ReadCheckoutCsv(head + "cycle,1,0,,,\r\n", h, r, error));  // six cells
}

TEST_F(Checkout, EightHoursOfEighteenChannelsStayWithinAFewMegabytes) {
    CheckoutRecording r;
    r.start(16, 2);
    // A busy test: the walk pattern (two inputs change a second), a counter rising every cycle,
    // an output switched every minute.
    std::uint16_t counters[16] = {};
    for (std::uint32_t c = 0; c < 8 * 3600; ++c) {
        TestSample s =
            Sample(static_cast<std::uint16_t>(1u << (c % 16)), static_cast<std::uint16_t>((c / 60) & 3));
        // The counter rises in the cycle in which its input turns ON, so pulses and state changes
        // agree and none of the inputs may be reported as chattering.
        counters[c % 16]++;
        for (int i = 0; i < 16; ++i) s.counters[static_cast<std::size_t>(i)] = counters[i];
        // Called before addCycle(), so the switch belongs to this cycle and the output reads the
        // new state in the next one: at c = 59 output 0 is switched ON, and at c = 60 the mask (60
        // / 60) & 3 has bit 0 set.
        if (c % 60 == 59) r.switchOutput(0, ((c / 60 + 1) & 1) != 0);
        r.addCycle(s, c * 1000);
    }
    EXPECT_EQ(r.recordedCycles(), 8u * 3600u);
    EXPECT_FALSE(r.full());
    EXPECT_LT(r.memoryBytes(), 3u << 20) << r.memoryBytes();
    // The 16 inputs. The outputs change too, but nobody confirms them.
    EXPECT_EQ(r.provenCount(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_FALSE(r.channel(true, i)->chattering()) << i;
}

TEST_F(Checkout, AFullRecordingStopsGrowingButTheChecklistCountsOn) {
    CheckoutRecording r;
    r.start(16, 0);
    std::uint32_t c = 0;
    // Every input toggles every cycle: 16 events a cycle.
    while (!r.full() && c < kCheckoutMaxEvents) {
        TestSample s = Sample(c % 2 ? 0xFFFF : 0x0000, 0);
        // The old value of c gives the time, and c then moves on to the next cycle. The bound on c
        // in the loop condition only ends the loop if the recording never reports itself full.
        r.addCycle(s, c++ * 1000);
    }
    ASSERT_TRUE(r.full());
    const std::uint32_t kept = r.recordedCycles();
    EXPECT_LE(r.eventCount(), kCheckoutMaxEvents);
    r.addCycle(Sample(0, 0), c * 1000);
    EXPECT_EQ(r.recordedCycles(), kept);
    // Two cycles were counted but not kept: the one that no longer fitted and ended the loop, and
    // the one added after it.
    EXPECT_EQ(r.cycles(), kept + 2);
    // The loop ran kept + 1 cycles, and the first only set the baseline, which leaves kept
    // changes. The last of them comes from a cycle that was not recorded, so the checklist does go
    // on counting.
    EXPECT_EQ(r.channel(true, 3)->stateChanges, kept);
    EXPECT_LT(r.memoryBytes(), 6'500'000u) << r.memoryBytes();
    CheckoutHeader h;
    // The last cell of the closing row tells that the recording was cut short; a complete
    // recording leaves it empty.
    EXPECT_TRUE(CheckoutCsv(h, r).ends_with("full\r\n"));
}

TEST_F(Checkout, TheHtmlReportEscapesEveryTextAndDrawsTheTimeline) {
    CheckoutRecording r;
    r.start(2, 2);
    r.addCycle(Sample(0, 0, {0, 0}), 0);
    r.switchOutput(0, true);
    r.addCycle(Sample(1, 0, {1, 4}), 1000);
    r.addCycle(Sample(0, 1, {1, 4}), 2000);
    r.setNote(false, 1, "<script>alert(1)</script>\x1b[31m");
    CheckoutHeader h;
    h.name = "<img src=x onerror=alert(1)>";
    h.firmware = "\"01'02&";
    h.type = 0;
    h.params = {{"<p>", "a&b"}};
    h.engineer = "Иванов <И.И.>";
    const std::string html = CheckoutHtml(h, r, "2026-12-18 05:00:00");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    // A control character must not reach the page raw. ESC is shown as its visible picture, which
    // the next check expects before "[31m".
    EXPECT_EQ(html.find('\x1b'), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;\xE2\x90\x9B[31m"), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(html.find("&quot;01&#39;02&amp;"), std::string::npos);
    EXPECT_NE(html.find("&lt;p&gt;"), std::string::npos);
    EXPECT_NE(html.find("Иванов &lt;И.И.&gt;"), std::string::npos);
    EXPECT_NE(html.find("KVR-H16I2O-485"), std::string::npos);
    EXPECT_NE(html.find("Протокол проверки входов и выходов"), std::string::npos);
    // Only input 0 was read both OFF and ON. Input 1 has counted pulses but never read ON, output
    // 0 lacks its confirmation and output 1 was not switched.
    EXPECT_NE(html.find("1 из 4 каналов проверено"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("Вход 1 \xE2\x9A\xA0 4"), std::string::npos);  // the chattering input and its count
    EXPECT_NE(html.find("@page { size: A4"), std::string::npos);
    // Self-contained: nothing is loaded from anywhere.
    EXPECT_EQ(html.find("src="), html.find("src=x"));
    EXPECT_EQ(html.find("href"), std::string::npos);
    // The SVG namespace is a name that is not fetched, so it is the one address expected here.
    EXPECT_EQ(html.find("http://"), html.find("http://www.w3.org/2000/svg"));
}

TEST_F(Checkout, TheTimelineOfEightHoursStaysSmall) {
    CheckoutRecording r;
    r.start(16, 2);
    for (std::uint32_t c = 0; c < 8 * 3600; ++c) {
        TestSample s = Sample(static_cast<std::uint16_t>(c % 2 ? 0xFFFF : 0), 0);
        for (auto& k : s.counters) k = static_cast<std::uint16_t>(c / 2);
        r.addCycle(s, c * 1000);
    }
    const std::string svg = CheckoutTimelineSvg(r);
    // 16 inputs over 28800 cycles are about 460000 changes, and 2 MiB leaves under five bytes for
    // each. The drawing cannot spell out every change and still pass.
    EXPECT_LT(svg.size(), 2u << 20) << svg.size();
}

// A real poll: kvr-sim's inputs follow a script; input 1 chatters (ten pulses within 20 ms).
TEST_F(Checkout, APollOfTheSimulatorIsRecordedAsItsScriptSays) {
    ScratchDir dir;
    const std::string script = dir.path() + "/inputs.txt";
    {
        // The block closes the stream, and so writes the script out, before the simulator starts
        // and reads it.
        std::ofstream s(script);
        s << "0 0\n2500 0x0001\n";
        // Even steps turn input 1 ON and odd ones turn it OFF, one millisecond apart, with input 0
        // ON throughout. Twenty lines from 3000 to 3019 make ten pulses and end with input 1 OFF.
        for (int i = 0; i < 20; ++i) s << 3000 + i << (i % 2 ? " 0x0001\n" : " 0x0003\n");
        s << "4500 0x0000\n";
    }
    OpenedModule m({"--type", "0", "--script", script});
    ASSERT_TRUE(m.opened);
    TestPoll poll(m.line, 0);
    CheckoutRecording r;
    r.start(poll.layout().inputs, poll.layout().outputs);
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < 7; ++c) {
        // Each cycle waits for a time counted from the common start, so the length of one cycle
        // does not delay the later ones.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(1000 * c));
        if (c == 1) {
            // The poll does the writing and the recording only notes it, so both must be told, and
            // before the cycle that carries the write.
            poll.toggleOutput(1);
            r.switchOutput(1, true);
        }
        const TestSample s = poll.runCycle();
        ASSERT_TRUE(s.ok) << c;
        r.addCycle(s, static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - start)
                                                     .count()));
    }
    const ChannelCheck& in0 = *r.channel(true, 0);
    EXPECT_TRUE(in0.proven());
    EXPECT_EQ(in0.timesOn, 1u);
    EXPECT_EQ(in0.counterIncrements, 1u);
    // ON from 2.5 s to 4.5 s: two cycles of one second.
    EXPECT_EQ(in0.stateChanges, 2u);
    ASSERT_EQ(r.events(0).size(), 3u);
    EXPECT_EQ(r.events(0)[2].cycle - r.events(0)[1].cycle, 2u);
    const ChannelCheck& in1 = *r.channel(true, 1);
    EXPECT_EQ(in1.counterIncrements, 10u);
    // A poll once a second can meet the 20 ms burst at most once, giving either no change or one
    // ON and one OFF. The ten pulses are known from the counter alone.
    EXPECT_LE(in1.stateChanges, 2u);
    EXPECT_TRUE(in1.chattering());
    EXPECT_FALSE(r.channel(true, 2)->seenOn);
    // The switch is written in cycle 2; cycle 3 reads the output ON.
    const ChannelCheck& out1 = *r.channel(false, 1);
    EXPECT_EQ(out1.firstSwitchCycle, 2u);
    EXPECT_EQ(out1.firstOnCycle, 3u);
    // Input 1 is proven only if a poll happened to catch it ON, so both totals are right. Output 1
    // is never confirmed and does not count.
    EXPECT_EQ(r.provenCount(), in1.proven() ? 2 : 1);
}

}  // namespace
