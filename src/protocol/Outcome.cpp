#include "protocol/Outcome.h"

#include <cstdio>

#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

namespace {

constexpr std::string_view kMismatch = "Ответ от модуля не соответствует запросу";

}  // namespace

std::string ModbusOutcomeMessage(int resultCode) {
    if (resultCode > kModbusOtherException + kModbusIllegalValue &&
        resultCode <= kModbusOtherException + 0xFF) {
        char text[128];
        std::snprintf(text, sizeof text, "Ошибка Modbus (код %02X): Модуль не может выполнить запрос",
                      static_cast<unsigned>(resultCode - kModbusOtherException));
        return text;
    }
    switch (resultCode) {
        case kModbusIllegalFunction:
            return "Ошибка Modbus (код 01): Принятый код функции не может быть обработан";
        case kModbusIllegalAddress:
            return "Ошибка Modbus (код 02): Адрес данных, указанный в запросе, недоступен";
        case kModbusIllegalValue:
            return "Ошибка Modbus (код 03): Значение, содержащееся в поле данных запроса, является "
                   "недопустимой величиной";
        case kModbusMismatch:
            return std::string(kMismatch);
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

std::string DconOutcomeMessage(int resultCode) {
    switch (resultCode) {
        case kDconBadChecksum:
            return "Ошибка контрольной суммы DCON сообщения от модуля";
        case kDconRefused:
            return "Модуль не может выполнить команду";
        case kDconMismatch:
            return std::string(kMismatch);
        case kDconNoReply:
            return "Модуль не отвечает по протоколу DCON, проверьте настройки COM порта и правильность "
                   "подключения модуля.При отсутсвии корректных настроек связи с модулем выполните поиск "
                   "модуля";
        default:
            return {};
    }
}
