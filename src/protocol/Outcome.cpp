#include "protocol/Outcome.h"

#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

namespace {

constexpr std::string_view kMismatch = "Ответ от модуля не соответствует запросу";

bool Report(int code, std::string_view message, const ShowMessage& show) {
    if (!message.empty() && show) show(message);
    return code != 0;
}

}  // namespace

std::string_view ModbusOutcomeMessage(int resultCode) {
    switch (resultCode) {
        case kModbusIllegalFunction:
            return "Ошибка Modbus (код 01): Принятый код функции не может быть обработан";
        case kModbusIllegalAddress:
            return "Ошибка Modbus (код 02): Адрес данных, указанный в запросе, недоступен";
        case kModbusIllegalValue:
            return "Ошибка Modbus (код 03): Значение, содержащееся в поле данных запроса, является "
                   "недопустимой величиной";
        case kModbusMismatch:
            return kMismatch;
        case kModbusBadCrc:
            return "Ошибка контрольной суммы Modbus сообщения от модуля";
        case kModbusNoReply:
            return "Модуль не отвечает по протоколу Modbus, проверьте настройки COM порта и правильность "
                   "подключения модуля. При отсутсвии корректных настроек связи с модулем выполните поиск "
                   "модуля";
        default:
            return {};
    }
}

std::string_view DconOutcomeMessage(int resultCode) {
    switch (resultCode) {
        case kDconBadChecksum:
            return "Ошибка контрольной суммы DCON сообщения от модуля";
        case kDconRefused:
            return "Модуль не может выполнить команду";
        case kDconMismatch:
            return kMismatch;
        case kDconNoReply:
            return "Модуль не отвечает по протоколу DCON, проверьте настройки COM порта и правильность "
                   "подключения модуля.При отсутсвии корректных настроек связи с модулем выполните поиск "
                   "модуля";
        default:
            return {};
    }
}

bool ReportModbusOutcome(const ModbusExchange& ex, int received, const ShowMessage& show) {
    const int code = CModbusCom::CheckReply(ex, received);
    return Report(code, ModbusOutcomeMessage(code), show);
}

bool ReportDconOutcome(const DconExchange& ex, int received, const ShowMessage& show) {
    const int code = CDCONCom::CheckDconReply(ex, received);
    return Report(code, DconOutcomeMessage(code), show);
}
