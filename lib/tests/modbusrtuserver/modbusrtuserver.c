/* modbusrtuserver <device> [slave]: serves one Modbus RTU slave with libmodbus on a
 * terminal until killed. Prints "READY" once the port is open.
 *
 * Register map (shared with the other peers of the client tests): holding register
 * i = i, input register i = 1000 + i, discrete input i = (i % 3 == 0), coils all off;
 * 300 entries each. */

#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SIZE 300

int main(int argc, char **argv)
{
    if (argc >= 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
        printf("usage: modbusrtuserver <device> [slave]\n"
               "   <device> the terminal to serve on (one end of a socat pty pair)\n"
               "   [slave]  the slave address, default 1\n"
               "   -h or --help this help\n"
               "modbusrtuserver serves one Modbus RTU slave with libmodbus on a terminal until killed,\n"
               "for the Modbus client tests; it prints READY once the port is open.\n");
        return 0;
    }
    if (argc < 2) {
        fprintf(stderr, "usage: modbusrtuserver <device> [slave]\n");
        return 2;
    }
    const int slave = argc > 2 ? atoi(argv[2]) : 1;
    modbus_t *ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, slave) == -1 || modbus_connect(ctx) == -1) {
        fprintf(stderr, "modbusrtuserver: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t *map = modbus_mapping_new(SIZE, SIZE, SIZE, SIZE);
    for (int i = 0; i < SIZE; ++i) {
        map->tab_registers[i] = (uint16_t)i;
        map->tab_input_registers[i] = (uint16_t)(1000 + i);
        map->tab_input_bits[i] = (i % 3 == 0);
    }
    printf("READY\n");
    fflush(stdout);

    uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int rc = modbus_receive(ctx, query);
        if (rc > 0) {
            modbus_reply(ctx, query, rc, map);
        } else if (rc == -1 && errno != EMBBADCRC && errno != EMBBADDATA && errno != ETIMEDOUT
                   && errno != EMBMDATA && errno != EINTR) {
            break; /* the terminal went away */
        }
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
