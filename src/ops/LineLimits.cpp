/*
 * Fills the operator texts for a line whose speed is fixed at the far end; nothing here touches
 * the line.
 */
#include "ops/LineLimits.h"

#include "text/OpsMsg.h"

std::string FixedSpeedScanText(const std::string& device, int speed) {
    return Text(OpsMsg::FixedSpeedScan, device, speed);
}

std::string FollowOnServerText(const std::string& device, int speed) {
    // This text takes the speed before the device.
    return Text(OpsMsg::FollowOnServer, speed, device);
}

std::string FixedLineCommissionText(const std::string& device) {
    return Text(OpsMsg::FixedLineCommission, device);
}

std::string SpeedChangeRefusedText(const std::string& device) {
    return Text(OpsMsg::SpeedChangeRefused, device);
}
