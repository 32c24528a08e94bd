// kvr-sim command lines for the bus dialogs: a line of several modules, and a stream of new ones.
#pragma once

#include <QStringList>

// Three modules: type 0 at address 3 and type 10 at address 200, both at 230400 bit/s, and
// type 20 at address 7 at 115200 bit/s; Modbus RTU, no parity, one stop bit.
inline QStringList LineOfThreeArgs() {
    return {"--type", "0",        "--address",     "3",        "--speed",
            "230400", "--module", "200:10:230400", "--module", "7:20:115200"};
}

// New modules at the factory settings (address 1, 115200 bit/s, Modbus RTU), one after another:
// type 0, then type 20, then type 0.
inline QStringList StreamOfThreeArgs() {
    return {"--type",         "0", "--address",           "1", "--speed", "115200", "--stream", "3",
            "--stream-wrong", "2", "--stream-wrong-type", "20"};
}
