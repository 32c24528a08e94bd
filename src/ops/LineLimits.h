// What the operations tell the person when the line cannot do what they would do: a serial
// server whose speed is set on the server, a Modbus TCP gateway. One place builds them.
#pragma once

#include <string>

#include "link/BusLine.h"

// The search and the inventory on a line whose speed the tool cannot set: one pass at `speed`.
std::string FixedSpeedScanText(const std::string& device, int speed);
// After a Write that moved the module to `speed` on such a line (a serial server passing bytes).
std::string FollowOnServerText(const std::string& device, int speed);
// Commissioning to a set whose speed or framing differs from the line's, on such a line.
std::string FixedLineCommissionText(const std::string& device);
// A Write that would move the speed or the framing through a line that refuses it (a gateway).
std::string SpeedChangeRefusedText(const std::string& device);
