// What a network line tells the person.
#pragma once

#include <string>

#include "link/NetSocket.h"

// Why a connection failed or was lost ("соединение отклонено", ...), in the current language.
std::string NetFaultText(const NetError& error);
// "Не удалось подключиться к HOST:PORT: REASON"
std::string NetConnectFailedText(const std::string& hostPort, const NetError& error);
// "Потеряна связь с NAME: REASON. ..."
std::string NetLostText(const std::string& name, const std::string& reason);
// A Modbus TCP gateway sent what is no Modbus TCP frame.
std::string NetBrokenMbapText();
