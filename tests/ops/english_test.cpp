// The operations' texts in both languages: a Russian run keeps the bytes it has always shown, an
// English run shows the English text with English units and the same numbers and names.
#include <gtest/gtest.h>

#include <functional>

#include "Recorder.h"
#include "SimProcess.h"
#include "ops/BusInventory.h"
#include "ops/Commissioning.h"
#include "ops/Connect.h"
#include "ops/LineBackup.h"
#include "ops/LineLimits.h"
#include "ops/OpenPort.h"
#include "ops/ParamCompare.h"
#include "ops/PortLost.h"
#include "ops/TraceFormat.h"
#include "support/LanguageChecks.h"

namespace {

// The run's language for one scope; the tests' own language (Russian) afterwards.
struct InLang {
    // The text functions take no language argument, so the language set here holds for each call
    // made while the object lives.
    explicit InLang(Lang lang) { SetLang(lang); }
    // Sets Russian rather than the language found on entry, so a nested InLang would not give an
    // outer English scope its language back. As a destructor it also runs when a failed ASSERT
    // leaves the test early.
    ~InLang() { SetLang(Lang::Ru); }
};

// Builds a received trace entry with fixed time and the given outcome; fields not set here keep
// their defaults. Times are in microseconds: 1234567 appears in the trace line as 1234.567 ms, a
// latency of 12400 as 12.4 ms.
ExchangeEntry Reply(TraceOutcome outcome, std::int64_t latencyUs,
                    TraceProtocol protocol = TraceProtocol::Modbus) {
    ExchangeEntry e;
    e.timeUs = 1234567;
    e.protocol = protocol;
    e.direction = TraceDirection::Received;
    e.outcome = outcome;
    e.latencyUs = latencyUs;
    return e;
}

// One text with its expected form in both languages. The text is held as a function, not a string,
// because it must be built after the language is set: each row is called twice, once per language.
struct TextCase {
    const char* what;
    std::function<std::string()> text;
    std::string ru;
    std::string en;
};

// The inputs are built once and shared by both language runs, so a difference between the two
// results can come only from the language.
TEST(OpsTexts, EachTextInBothLanguages) {
    InventoryProgress progress;
    progress.speed = 115200;
    progress.address = 5;
    progress.found = 2;
    // 65000 ms is 65 s and shows as 1:05. The 3723000 ms below is 3600 + 120 + 3 s and shows as
    // 1:02:03, so the hours appear only when there are some.
    progress.elapsedMs = 65000;
    progress.remainingMs = 3723000;
    CommissionProgress waiting;
    // The text names the module to plug in next, which is done + 1: one done gives "module 2 of
    // 3".
    waiting.done = 1;
    waiting.count = 3;
    waiting.nextAddress = 11;
    // A count of 0 means no fixed number of modules, and the "of 3" part is dropped from the text.
    CommissionProgress openEnded = waiting;
    openEnded.count = 0;
    CommissionOptions refused;
    // Seven modules from address 250 would need 250 to 256, one past the highest address 255, so
    // the refusal names the six addresses that remain.
    refused.set.at(field::moduleType) = std::int32_t{10};
    refused.firstAddress = 250;
    refused.count = 7;

    // The lambdas marked [&] refer to the locals above, which must stay alive and unchanged until
    // the loop has called them.
    const TextCase cases[] = {
        {"search progress", [] { return SearchProgressText(9600, 17); }, "Скорость-9600 б/сек    Адрес-17",
         "Speed: 9600 bps    Address: 17"},
        {"inventory progress", [&] { return InventoryProgressText(progress); },
         "Скорость-115200 б/сек    Адрес-5    Прошло 1:05, осталось 1:02:03    Найдено модулей: 2",
         "Speed: 115200 bps    Address: 5    Elapsed 1:05, left 1:02:03    Modules found: 2"},
        {"inventory summary", [] { return InventoryFoundText(3); }, "Найдено модулей: 3", "Modules found: 3"},
        {"commissioning, a count", [&] { return CommissionProgressText(waiting); },
         "Подключите модуль 2 из 3 (получит адрес 11)...", "Plug in module 2 of 3 (it gets address 11)..."},
        {"commissioning, open-ended", [&] { return CommissionProgressText(openEnded); },
         "Подключите модуль 2 (получит адрес 11)...", "Plug in module 2 (it gets address 11)..."},
        {"commissioning refusal", [&] { return CommissionRefusal(refused, LinkSettings{}); },
         "Адресов с 250 по 255 не хватит на 7 модулей", "Addresses 250 to 255 are not enough for 7 modules"},
        {"trace time-out", [] { return TraceOutcomeText(Reply(TraceOutcome::Timeout, 201400)); },
         "тайм-аут через 201 мс", "time-out after 201 ms"},
        {"trace DCON checksum",
         [] { return TraceOutcomeText(Reply(TraceOutcome::BadCrc, 3000, TraceProtocol::Dcon)); },
         "ошибка контрольной суммы", "checksum error"},
        {"trace ok", [] { return TraceOutcomeText(Reply(TraceOutcome::Ok, 12400)); }, "ok", "ok"},
        // The time column has always said "ms"; the latency after the outcome follows the language.
        {"trace line's ends",
         [] {
             // Keeps the first 16 bytes (the time column) and the part from the last " | " on
             // (outcome and latency), so the row does not depend on the columns between. If the
             // separator were absent, substr would throw and the test would fail.
             const std::string line = TraceLine(Reply(TraceOutcome::Ok, 12400), false);
             return line.substr(0, 16) + "..." + line.substr(line.rfind(" | "));
         },
         "   1234.567 ms  ... | ok, 12.4 мс", "   1234.567 ms  ... | ok, 12.4 ms"},
        {"trace CSV header", [] { return TraceCsvHeader(); },
         "Время;Мс от старта;Направление;Протокол;Байты;Расшифровка;Итог;Задержка ответа, мс",
         "Time;Ms since start;Direction;Protocol;Bytes;Meaning;Outcome;Reply latency, ms"},
        {"a lost port", [] { return PortLostText(std::string_view("/dev/ttyUSB0")); },
         "Потеряна связь с COM портом /dev/ttyUSB0: устройство отключено или не отвечает. Подключите "
         "устройство и установите соединение с модулем заново",
         "Lost the connection to the COM port /dev/ttyUSB0: the device is unplugged or does not respond. "
         "Plug "
         "the device in and connect to the module again"},
        {"shared port",
         [] {
             // Two holders show that each gets its own sentence, joined by "; " in the order
             // given.
             return SharedPortText({{4242, "minicom"}, {7, "cat"}});
         },
         "порт открыт также программой minicom (pid 4242); порт открыт также программой cat (pid 7)",
         "the port is also open in the program minicom (pid 4242); the port is also open in the program cat "
         "(pid 7)"},
        {"server speed", [] { return FollowOnServerText("tcp://gw:4001", 19200); },
         "Модуль переведён на скорость 19200 бит/с. Скорость линии задана на сервере tcp://gw:4001: "
         "настройте "
         "сервер на новую скорость, иначе связь с модулем пропадёт",
         "The module now runs at 19200 bit/s. The line's speed is set on the server tcp://gw:4001: set the "
         "server to the new speed, or the module will be out of reach"},
        {"type mismatch", [] { return TypeMismatchText(0, 10); },
         "Тип модуля KVR-H16I2O-485 не совпадает с типом набора параметров KVR-H16I-485",
         "The module type KVR-H16I2O-485 does not match the parameter set's type KVR-H16I-485"},
        {"differences", [] { return DifferencesSummary(std::vector<ParamDifference>(2)); },
         "Различий с файлом: 2", "Differences from the file: 2"},
        {"backup folder", [] { return BackupFolderRefusal("/no/such/folder", false); },
         "Папка «/no/such/folder» не найдена", "Folder \"/no/such/folder\" not found"},
    };
    for (const TextCase& c : cases) {
        // The rows share the same EXPECT lines, so a failure can be told apart only by this name.
        SCOPED_TRACE(c.what);
        {
            InLang ru(Lang::Ru);
            EXPECT_EQ(c.text(), c.ru);
        }
        InLang en(Lang::En);
        const std::string english = c.text();
        EXPECT_EQ(english, c.en);
        // Catches what the comparison cannot: a Cyrillic letter that looks Latin, typed into both
        // the program's text and the expected one.
        EXPECT_FALSE(HasCyrillic(english)) << english;
    }
}

// The words scripts read stay the same in an English run; only the reason after them is English.
TEST(OpsTexts, ResultWordsAndColumnNamesAreTheSameInEveryLanguage) {
    // Must come before the Text() calls below, which return a finished string in the language set
    // at that moment.
    InLang en(Lang::En);
    CommissionRow row;
    // The result is the fixed word for the enum value, then ": " and the detail. The word is
    // chosen from the result, not taken from the translated texts.
    row.result = CommissionResult::Unknown;
    row.detail = Text(OpsMsg::CommissionUnknown);
    EXPECT_EQ(
        CommissionResultText(row),
        "unknown: The module answers at neither its new nor its old settings: it may have taken the new "
        "settings; a module search will find it");
    // Unlike the trace CSV header, which is translated and uses semicolons, this header is the
    // same in each language, comma-separated and ended by CR LF.
    EXPECT_EQ(CommissionCsvHeader(),
              "time,name,type,firmware,from_address,from_speed,to_address,to_speed,result\r\n");
    // A new row counts as not saved, so its text starts with "failed: " and the detail gives the
    // reason.
    BackupRow backup;
    backup.detail = Text(OpsMsg::BackupDconNotRead);
    EXPECT_EQ(BackupResultText(backup),
              "failed: a DCON module is not read: reading it would mean switching it to Modbus");
    // The detail is left in place on purpose: once saved is set, the text is "ok" and the detail
    // no longer shows.
    backup.saved = true;
    EXPECT_EQ(BackupResultText(backup), "ok");
    // No rows still give the header line, so a reader of the index finds its columns even in an
    // empty one.
    EXPECT_EQ(BackupIndexCsv({}), "line,address,speed,protocol,name,type,firmware,file,result\r\n");
    // STREQ compares the characters; EQ on C strings would compare the pointers.
    EXPECT_STREQ(SearchProtocolName(SearchProtocol::Dcon), "dcon");
}

// A whole Connect in English: the DCON switch and the end of the connection, then a refusal and a
// lost port, each as the operation tells the person.
TEST(OpsTexts, AnEnglishConnectSpeaksEnglish) {
    // The same line, settings and recorder serve both halves of the test, so what one step leaves
    // behind is carried into the next.
    InLang en(Lang::En);
    ModuleLine line;
    ModuleParamRecord record;
    Recorder op;
    LinkSettings s;
    {
        // The close count is matched to the exchanges Connect makes: Connect still completes, and
        // the read after it meets the lost port. If Connect made more or fewer exchanges, the
        // number would have to follow.
        SimProcess sim({"--protocol", "dcon", "--address", "4", "--close-after", "3"});
        ASSERT_TRUE(sim.started());
        s.device = sim.path();
        s.address = 4;
        s.protocol = Protocol::Dcon;
        ASSERT_TRUE(ConnectModule(line, s, record, op).ok());
        // The whole list is compared, so the order (the switch first, then the connection) is
        // checked, and so is that nothing else was said.
        EXPECT_EQ(
            op.said,
            (std::vector<std::string>{
                Msg("The module was switched to the Modbus protocol, because modules are configured over "
                    "Modbus. If the module must speak DCON, set the DCON protocol in the module's parameters "
                    "and write them once all settings and tests are done"),
                Status("Connected: change the parameters you need, then write them to the module")}));

        // The recorder keeps adding to its list, so it is emptied before each further operation.
        op.said.clear();
        EXPECT_EQ(ReadParams(line, record, op).failure, OpFailure::PortLost);
        // The port's path is known only at run time, so the expected text is put together around
        // it.
        EXPECT_EQ(op.said,
                  (std::vector<std::string>{
                      Msg("Lost the connection to the COM port " + sim.path() +
                          ": the device is unplugged or does not respond. Plug the device in and connect to "
                          "the module again")}));
        EXPECT_EQ(sim.stop(), 0);
    }
    op.said.clear();
    // The settings still name the simulator's port, which has been stopped. The address message,
    // not one about opening, shows that the range is checked before the port is opened.
    s.address = 0;
    EXPECT_FALSE(ConnectModule(line, s, record, op).ok());
    EXPECT_EQ(op.said, (std::vector<std::string>{Msg("The address must be in the range 1 - 255")}));
}

}  // namespace
