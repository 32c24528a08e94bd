#include "ops/LineLimits.h"

std::string FixedSpeedScanText(const std::string& device, int speed) {
    return "Скорость линии задана на сервере " + device +
           " и из программы не меняется: адреса опрашиваются один раз, на скорости " + std::to_string(speed) +
           " бит/с";
}

std::string FollowOnServerText(const std::string& device, int speed) {
    return "Модуль переведён на скорость " + std::to_string(speed) +
           " бит/с. Скорость линии задана на сервере " + device +
           ": настройте сервер на новую скорость, иначе связь с модулем пропадёт";
}

std::string FixedLineCommissionText(const std::string& device) {
    return "Скорость линии задана на сервере " + device +
           ": модули с другой скоростью, четностью или стоп-битами через него не вводятся, после записи они "
           "стали бы недоступны";
}

std::string SpeedChangeRefusedText(const std::string& device) {
    return "Скорость и формат линии за шлюзом " + device +
           " задаются на шлюзе: запись новой скорости, чётности или стоп-бит модуля через него не "
           "выполняется";
}
