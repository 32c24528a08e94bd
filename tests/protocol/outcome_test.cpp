// The user's messages for every result code, and the reporting that classifies and shows them.
#include "protocol/Outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/CDCONCom.h"
#include "protocol/CModbusCom.h"

namespace {

struct MessageCase {
    int code;
    const char* text;
};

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
    for (int code : {0, 4, 5, 11, 14, -2, 255}) EXPECT_TRUE(ModbusOutcomeMessage(code).empty()) << code;
}

TEST(OutcomeMessages, EveryDconCode) {
    for (const auto& c : kDconMessages) EXPECT_EQ(DconOutcomeMessage(c.code), c.text) << c.code;
    for (int code : {0, 3, 13, -2}) EXPECT_TRUE(DconOutcomeMessage(code).empty()) << code;
}

// The texts as the module family's users know them, odd spelling and spacing included.
TEST(OutcomeMessages, TextsKeepTheirExactSpelling) {
    EXPECT_NE(std::string(ModbusOutcomeMessage(-1)).find("модуля. При отсутсвии"), std::string::npos);
    EXPECT_NE(std::string(DconOutcomeMessage(-1)).find("модуля.При отсутсвии"), std::string::npos);
    EXPECT_EQ(ModbusOutcomeMessage(12), DconOutcomeMessage(12));
}

class Recorder {
  public:
    ShowMessage show() {
        return [this](std::string_view text) { shown.emplace_back(text); };
    }
    std::vector<std::string> shown;
};

TEST(OutcomeReport, Modbus) {
    struct Case {
        int received;
        std::int16_t exceptionCode;
        std::uint8_t replyAddress, replyFunction;
        bool failed;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, 1, 3, true, kModbusMessages[5].text},  {5, 2, 1, 0x83, true, kModbusMessages[1].text},
        {-1, 0, 1, 3, true, kModbusMessages[4].text}, {9, 0, 1, 3, false, nullptr},
        {9, 0, 7, 4, true, kModbusMessages[3].text},
    };
    for (const auto& c : cases) {
        ModbusExchange ex;
        ex.request.address = 1;
        ex.request.function = 3;
        ex.reply.address = c.replyAddress;
        ex.reply.function = c.replyFunction;
        ex.reply.exceptionCode = c.exceptionCode;
        Recorder r;
        EXPECT_EQ(ReportModbusOutcome(ex, c.received, r.show()), c.failed) << c.received;
        if (c.message) {
            EXPECT_EQ(r.shown, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(r.shown.empty());
        }
    }
}

TEST(OutcomeReport, Dcon) {
    struct Case {
        int received;
        char prefix;
        bool failed;
        const char* message;
    };
    const Case cases[] = {
        {0, '!', true, kDconMessages[3].text},
        {-1, '!', true, kDconMessages[0].text},
        {3, '?', true, kDconMessages[1].text},
        {3, '>', true, kDconMessages[2].text},
        {3, '!', false, nullptr},
    };
    for (const auto& c : cases) {
        DconExchange ex;
        ex.request.address = 1;
        ex.reply.address = 2;
        ex.reply.prefix = c.prefix;
        Recorder r;
        EXPECT_EQ(ReportDconOutcome(ex, c.received, r.show()), c.failed) << c.received;
        if (c.message) {
            EXPECT_EQ(r.shown, std::vector<std::string>{c.message});
        } else {
            EXPECT_TRUE(r.shown.empty());
        }
    }
}

}  // namespace
