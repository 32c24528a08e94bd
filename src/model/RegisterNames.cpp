#include "model/RegisterNames.h"

#include <cstdio>

#include "model/ModuleParamRecord.h"
#include "model/RegisterMap.h"

namespace {

std::string Head(std::uint16_t reg, const char* name) {
    return std::to_string(reg) + " " + name + " = ";
}

std::string Hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string Coded(std::uint16_t reg, const char* name, const std::vector<std::string>& options,
                  std::uint16_t value) {
    bool outOfTable = false;
    const std::string& text = OptionText(options, value, &outOfTable);
    return Head(reg, name) + std::to_string(value) + " (" + (outOfTable ? "нет такого кода" : text) + ")";
}

// Two characters a register, the first in the low-order byte.
std::string Characters(std::uint16_t value) {
    std::string out;
    for (const int c : {value & 0xFF, value >> 8}) {
        out += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
    }
    return out;
}

}  // namespace

std::string RegisterValueText(std::uint8_t function, std::uint16_t reg, std::uint16_t value) {
    const std::string plain = std::to_string(reg) + " = " + std::to_string(value);
    if (function != 3 && function != 6 && function != 16) return plain;
    switch (reg) {
        case 0:
            return Head(reg, "Состояние выходов") + Hex(value);
        case 1:
            return Head(reg, "Фильтр логического нуля, мсек") + std::to_string(value);
        case 2:
            return Head(reg, "Фильтр логической единицы, мсек") + std::to_string(value);
        case 3: {
            bool outOfTable = false;
            const std::string& onOff = OptionText(opt::kOnOff, value >> 8, &outOfTable);
            char timeout[32];
            std::snprintf(timeout, sizeof timeout, "%.1f с", (value & 0xFF) / 10.0);
            return Head(reg, "Сторожевой таймер") + Hex(value) + " (" +
                   (outOfTable ? "нет такого кода" : onOff) + ", " + timeout + ")";
        }
        case 4:
            return Head(reg, "Сброс сторожевого таймера") + std::to_string(value) + " (" +
                   std::string(value == kWatchdogResetOn ? opt::kOn : opt::kOff) + ")";
        case 5:
            return Head(reg, "Safe Value выходов") + Hex(value);
        case 6:
            return Head(reg, "Power On Value выходов") + Hex(value);
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return Head(reg, "Наименование") + Hex(value) + " \"" + Characters(value) + "\"";
        case 16:
        case 17:
            return Head(reg, "Версия ПО") + Hex(value) + " \"" + Characters(value) + "\"";
        case 20:
            return Head(reg, "Адрес") + std::to_string(value);
        case 21:
            return Head(reg, "Скорость") + std::to_string(value) + " (" +
                   (value < opt::kSpeeds.size() ? opt::kSpeeds[value] : std::string("нет такого кода")) + ")";
        case 22:
            return Coded(reg, "Протокол", opt::kProtocols, value);
        case 24:
            return Coded(reg, "Четность", opt::kParities, value);
        case 25:
            return Coded(reg, "Количество стоп-бит", opt::kStopBits, value);
        default:
            return plain;
    }
}
