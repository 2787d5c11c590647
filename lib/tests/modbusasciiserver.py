#!/usr/bin/python3
"""Modbus ASCII slave for the client tests, on Debian's pymodbus: serves slave 1 on the
terminal given as the first argument and prints READY once the port is open.

Register map (shared with the other peers of the client tests):
holding register i = i, input register i = 1000 + i, discrete input i = (i % 3 == 0),
coils all off; 300 entries each.
"""
import asyncio
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartAsyncSerialServer
from pymodbus.transaction import ModbusAsciiFramer

SIZE = 300


async def main(device):
    store = ModbusSlaveContext(
        co=ModbusSequentialDataBlock(0, [0] * SIZE),
        di=ModbusSequentialDataBlock(0, [1 if i % 3 == 0 else 0 for i in range(SIZE)]),
        hr=ModbusSequentialDataBlock(0, list(range(SIZE))),
        ir=ModbusSequentialDataBlock(0, [1000 + i for i in range(SIZE)]),
        zero_mode=True)
    context = ModbusServerContext(slaves={1: store}, single=False)
    server = await StartAsyncSerialServer(context=context, framer=ModbusAsciiFramer,
                                          port=device, baudrate=9600, timeout=0.1,
                                          defer_start=True)
    await server.start()
    if server.transport is None:
        print("FAILED to open " + device, flush=True)
        sys.exit(1)
    print("READY", flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
