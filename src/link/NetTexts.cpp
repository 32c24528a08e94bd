#include "link/NetTexts.h"

std::string NetFaultText(const NetError& error) {
    switch (error.fault) {
        case NetFault::None:
            return "нет ошибки";
        case NetFault::Unresolved:
            return "имя узла не найдено";
        case NetFault::Refused:
            return "соединение отклонено (на этом порту сервер не принимает подключений)";
        case NetFault::Unreachable:
            return "узел недоступен";
        case NetFault::TimedOut:
            return "узел не ответил вовремя";
        case NetFault::Closed:
            return "сервер закрыл соединение";
        case NetFault::Reset:
            return "соединение сброшено";
        case NetFault::Other:
            break;
    }
    return "ошибка сети: " + NetSocket::SystemText(error.code);
}

std::string NetConnectFailedText(const std::string& hostPort, const NetError& error) {
    return "Не удалось подключиться к " + hostPort + ": " + NetFaultText(error);
}

std::string NetLostText(const std::string& name, const std::string& reason) {
    return "Потеряна связь с " + name + ": " + reason +
           ". Проверьте сервер и сеть и установите соединение с модулем заново";
}
