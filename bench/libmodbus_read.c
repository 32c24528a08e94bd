/* The parameter block read by libmodbus, as qrt-cli read does it: open the port, read holding
 * registers 0 to 25 of address 1, close. Exit 0 when the read succeeded.
 *   libmodbus_read DEVICE SPEED */
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: libmodbus_read DEVICE SPEED\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], atoi(argv[2]), 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) return 5;
    modbus_set_response_timeout(ctx, 2, 0);
    uint16_t regs[26];
    const int n = modbus_read_registers(ctx, 0, 26, regs);
    modbus_close(ctx);
    modbus_free(ctx);
    return n == 26 ? 0 : 3;
}
