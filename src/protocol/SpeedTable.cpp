/*
 * Maps line speeds to indexes and back. The two tables run in parallel, so a new speed needs its
 * interval at the same position. An unlisted speed gives -1 from FindSpeedIndex, but index 7
 * (115200) from SpeedIndexOf.
 */
#include "protocol/CModbusCom.h"

const int kSpeedByIndex[kSpeedCount] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
// 9600 uses 3.46 ms, as the module family does, not the 3.64 of the 3.5-character rule.
const float kSilentIntervalByIndex[kSpeedCount] = {29.16f, 14.58f, 7.29f, 3.46f, 1.82f,
                                                   1.75f,  1.75f,  1.75f, 1.75f};

int FindSpeedIndex(int speed) {
    for (int i = 0; i < kSpeedCount; ++i) {
        if (kSpeedByIndex[i] == speed) return i;
    }
    return -1;
}

std::uint8_t SpeedIndexOf(int speed) {
    const int index = FindSpeedIndex(speed);
    return static_cast<std::uint8_t>(index < 0 ? 7 : index);
}

int SpeedOfIndex(int index) {
    return (index >= 0 && index < kSpeedCount) ? kSpeedByIndex[index] : 115200;
}
