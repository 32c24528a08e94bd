#include <cstdio>

#include "cli/CliExit.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "cli/RecordEdit.h"
#include "cli/RecordOutput.h"
#include "file/ParamFile.h"
#include "model/RegisterMap.h"
#include "ops/ReadParams.h"
#include "ops/WriteParams.h"

namespace {

std::string TypeText(int code) {
    return std::to_string(code) + " (" + std::string(ModuleTypeText(code)) + ")";
}

// The registers the module reports back equal what was written: block A but the output
// states (0) and the watchdog reset (4), which are commands rather than settings, and block B.
bool Confirmed(const ParameterBlock& block, const ModuleParamRecord& record, std::string& error) {
    const auto a = EncodeBlockA(record);
    const auto b = EncodeBlockB(record).registers;
    auto check = [&](int reg, std::uint16_t expected) {
        if (block.registers[reg] == expected) return true;
        error = "модуль вернул в регистре " + std::to_string(reg) + " значение " +
                std::to_string(block.registers[reg]) + " вместо записанного " + std::to_string(expected);
        return false;
    };
    for (int reg : {1, 2, 3, 5, 6})
        if (!check(reg, a[reg - kBlockAStart])) return false;
    for (int reg = kBlockBStart; reg < kBlockBStart + kBlockBCount; ++reg)
        if (!check(reg, b[reg - kBlockBStart])) return false;
    return true;
}

}  // namespace

int CmdWrite(const CliArgs& args) {
    std::vector<std::string> sets;
    CliArgs others;
    std::string error;
    if (!TakeSets(args, sets, others, error)) return UsageError("write", error);
    CliSession s;
    if (const int rc = ParseSession("write", others, s); rc != kExitOk) return rc;
    if (s.rest.size() > 1) return UsageError("write", "лишний аргумент '" + s.rest[1] + "'");
    if (s.rest.size() == 1 && s.rest[0].starts_with("--"))
        return UsageError("write", "неизвестный аргумент '" + s.rest[0] + "'");
    if (s.rest.empty() == sets.empty())
        return UsageError("write", "укажите либо файл параметров, либо --set FIELD=VALUE");

    // A bad file is refused before anything goes on the line.
    ModuleParamRecord fromFile;
    if (!s.rest.empty()) {
        const FileResult loaded = LoadParamFile(s.rest[0], fromFile);
        if (!loaded.ok) return UsageError("write", loaded.error);
        for (const std::string& notice : loaded.notices)
            std::fprintf(stderr, "qrt-cli: %s\n", notice.c_str());
        if (!CheckRecord(fromFile, error)) return UsageError("write", s.rest[0] + ": " + error);
    }

    if (const int rc = ConnectSession(s); rc != kExitOk) return rc;
    ModuleParamRecord record = s.record;
    if (!s.rest.empty()) {
        if (fromFile.moduleTypeCode() != record.moduleTypeCode())
            return UsageError("write", "файл " + s.rest[0] + " составлен для модуля типа " +
                                           TypeText(fromFile.moduleTypeCode()) +
                                           ", а подключен модуль типа " + TypeText(record.moduleTypeCode()) +
                                           "; параметры не записаны");
        record = fromFile;
    } else if (!ApplySets(record, sets, error)) {
        return UsageError("write", error + "; параметры не записаны");
    }

    const WriteResult written = WriteParams(*s.line, record, s.link.settings.dataBits, s.op);
    if (!written.ok()) return ExitCodeOf(written.failure);
    if (written.replyLostConfirmed)
        std::fprintf(stderr,
                     "qrt-cli write: ответ модуля на запись сетевых параметров потерян; модуль отвечает "
                     "с новыми настройками, запись подтверждена\n");

    // A module that now speaks DCON has just answered the checksum command at its new settings;
    // over Modbus the parameter block is read back at the new settings.
    const bool viaDcon = written.enableChecksumItem;
    const bool unconfirmed = written.serverMustFollow;  // the server is still at the old settings
    if (!viaDcon && !unconfirmed) {
        const ReadResult back = ReadParams(*s.line, record, s.op);
        if (!back.ok()) return ExitCodeOf(back.failure);
        if (!Confirmed(back.block, record, error)) {
            std::fprintf(stderr, "qrt-cli write: %s\n", error.c_str());
            return kExitBadReply;
        }
    }

    const auto fields = ShownFields(record.moduleTypeCode());
    if (s.link.json) {
        auto json = RecordJson(record, fields);
        if (unconfirmed)
            json.add("confirmed", false);
        else
            json.add("confirmed", true).add("confirmedBy", viaDcon ? "dcon" : "modbus");
        json.add("replyLost", written.replyLostConfirmed);
        std::fprintf(CliOut(), "%s\n", json.str().c_str());
        return kExitOk;
    }
    std::fprintf(CliOut(), "%s",
                 RecordText(record, fields,
                            {{"Записано в модуль", std::string(s.connected.description)},
                             {"Подтверждено", unconfirmed ? "нет: скорость линии задана на сервере"
                                              : viaDcon ? "ответом DCON на новых настройках"
                                                        : "чтением на новых настройках"}})
                     .c_str());
    return kExitOk;
}
