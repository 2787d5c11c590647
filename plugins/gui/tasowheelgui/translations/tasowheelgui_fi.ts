<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi">
<context>
    <name>TasoWheelWidget</name>
    <message>
        <source>jorv-tasowheelgui</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator t&amp;ype:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupActuatorSystem.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of actuator zones:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of purge air pressure sensors:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of Modbus units:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link &amp;settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelLinkSettings.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>link #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actual purge air pressure(s) [bar]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sensor #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelLinkConnected.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This jorv tag shows the Modbus slave ID if at least 1 actuator zone is missing and a spare actuator is connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available Modbus slave ID(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator &amp;poll cycle time [ms]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelLinkPollCycle.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link &amp;timeout [ms]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelLinkTimeout.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link retries max.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupPositionNbrRetries.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simulation settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupSimulationMode.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simulation mode enable (!!!)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link heartbeat:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Debug settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TasoWheel verbose level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-addressing mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0: off (default)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1: only actuators outside number of zones will be readdressed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2: any out-of-sequence actuators will be readdressed (caution !!!)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position slope:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupPositionSlope.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure slope:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position offset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupPositionOffset.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure offset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position maximum:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupPositionMaximum.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure maximum:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position minimum:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupPositionMinimum.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure minimum:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Positioning number moves:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link status bits:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode/Address/Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address mapping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bus slave address #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Board ID string</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jserial/JserialCalibrationSelectAll.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select/deselect all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jserial/JserialCalibrationStart.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zero position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelModeActuatorDisable.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zone #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupAddressTable.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActActuatorNumber.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActSerialNumber.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jserial/JserialCalibrationSelectZones.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jserial/JserialSetWritePosition.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position/Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feedbacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number moves</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status bits</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetCommand.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetPosition.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActPosition.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActStatus.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActInitStatus.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status/Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hardware Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actual Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Config Data #1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Config Data #2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linearization Data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration Data</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
