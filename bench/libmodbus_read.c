/* The parameter block read by libmodbus, as qrt-cli read does it: open the port (or connect to
 * a Modbus TCP gateway), read holding registers 0 to 25 of address 1, close. Exit 0 when the
 * read succeeded.
 *   libmodbus_read DEVICE SPEED
 *   libmodbus_read tcp HOST PORT */
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc < 3 || (strcmp(argv[1], "tcp") == 0 && argc < 4)) {
        fprintf(stderr, "usage: libmodbus_read DEVICE SPEED | libmodbus_read tcp HOST PORT\n");
        return 2;
    }
    modbus_t* ctx = strcmp(argv[1], "tcp") == 0 ? modbus_new_tcp(argv[2], atoi(argv[3]))
                                                : modbus_new_rtu(argv[1], atoi(argv[2]), 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) return 5;
    modbus_set_response_timeout(ctx, 2, 0);
    uint16_t regs[26];
    const int n = modbus_read_registers(ctx, 0, 26, regs);
    modbus_close(ctx);
    modbus_free(ctx);
    return n == 26 ? 0 : 3;
}
