<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>ModbusServer</name>
    <message>
        <source>Modbus server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set server busy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set server listen only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Coils</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Discrete Inputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input Registers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Holding Registers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hexadecimal A-F, a-f, 0-9.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Modbus Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parity:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Even</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Odd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Space</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud Rate:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Data Bits:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop Bits:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>jvl::ModbusServer</name>
    <message>
        <source>ModbusServer / Actuator Communication</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>jvl::ModbusServerInstance</name>
    <message>
        <source>Could not create Modbus/RTU slave</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not create Modbus/TCP server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modbus connect failed: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modbus connect refused: &apos;%1&apos; names no address and port to listen on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modbus could not set data: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modbus could not set register: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modbus device error: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
