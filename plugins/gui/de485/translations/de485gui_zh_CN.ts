<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>DE485Widget</name>
    <message>
        <source>jorv-de485gui</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv DE Actuator - General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DE system t&amp;ype:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dilution actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>slice lip actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coater actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>scanner interface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auxiliary settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of &amp;banks:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Join all banks into one</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of &amp;zones per bank:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimal protocol only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actual number of zones:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of system links:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link &amp;settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>link #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>disconnected;connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link heartbeat:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setpoint delta max.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setpoint deadband:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setpoint retries max.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status timeouts max.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System &amp;poll cycle time [ms]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ONLY FOR SIMULATION !!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator display in &amp;volts:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simulation mode enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address/Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Address/Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Address Mapping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Firmware Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zone #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bank #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scaling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Scaling</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Scaling Slopes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Scaling Offsets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Setpoint Positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Feedback Positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode/Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Mode/Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zone Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zone Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ENABLED;DISABLED</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK;DISABLED;FAILED;POSERROR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Slice Lip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Slice Lip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone selected for adjustment operation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(999 selects all zones)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Slope+Offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Zero ADC Offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set Manual ADC Offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position Slopes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position Offsets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADC Offsets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dilution/Voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv DE Actuator -Dilution</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone selected for calibration operation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bank selected for calibration operation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(ignore if just 1 bank)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Automatic Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower Edges</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper Edges</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADC Volt</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
