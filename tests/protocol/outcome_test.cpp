// The user's messages for every result code.
#include "protocol/Outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct MessageCase {
    int code;
    const char* text;
};

// The texts are compared exactly, so any change to a message's wording, spaces or punctuation must
// be made here as well. The codes are those CheckReply returns: exceptions 1 to 3, 12 for a
// mismatch, 13 for a bad CRC and -1 for silence.
const MessageCase kModbusMessages[] = {
    {1, "Ошибка Modbus (код 01): Принятый код функции не может быть обработан"},
    {2, "Ошибка Modbus (код 02): Адрес данных, указанный в запросе, недоступен"},
    {3,
     "Ошибка Modbus (код 03): Значение, содержащееся в поле данных запроса, является недопустимой величиной"},
    {12, "Ответ от модуля не соответствует запросу"},
    {13, "Ошибка контрольной суммы Modbus сообщения от модуля"},
    {-1,
     "Модуль не отвечает по протоколу Modbus, проверьте настройки COM порта и правильность подключения "
     "модуля. При отсутсвии корректных настроек связи с модулем выполните поиск модуля"},
};

// The numbering is separate from Modbus: a checksum error is 1 here and 13 there, while 12 and -1
// mean the same in both.
const MessageCase kDconMessages[] = {
    {1, "Ошибка контрольной суммы DCON сообщения от модуля"},
    {2, "Модуль не может выполнить команду"},
    {12, "Ответ от модуля не соответствует запросу"},
    {-1,
     "Модуль не отвечает по протоколу DCON, проверьте настройки COM порта и правильность подключения "
     "модуля.При отсутсвии корректных настроек связи с модулем выполните поиск модуля"},
};

TEST(OutcomeMessages, EveryModbusCode) {
    for (const auto& c : kModbusMessages) EXPECT_EQ(ModbusOutcomeMessage(c.code), c.text) << c.code;
    // Success and codes without a text give an empty string, not a general message.
    for (int code : {0, 4, 5, 11, 14, -2, 255}) EXPECT_TRUE(ModbusOutcomeMessage(code).empty()) << code;
}

TEST(OutcomeMessages, EveryDconCode) {
    for (const auto& c : kDconMessages) EXPECT_EQ(DconOutcomeMessage(c.code), c.text) << c.code;
    // Codes 3 and 13 have Modbus texts but none for DCON, so mixed-up tables would fail here.
    for (int code : {0, 3, 13, -2}) EXPECT_TRUE(DconOutcomeMessage(code).empty()) << code;
}

}  // namespace
