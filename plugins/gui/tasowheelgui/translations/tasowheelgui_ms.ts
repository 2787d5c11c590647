<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ms">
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
    <message>
        <source>Binary status bits: text messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Binary mode (parameter) bits: text messages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActStatusBits.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feedback positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feedback raw meas.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feedback last meas.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage Ext. (+24VDC)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage Int. (+5VDC)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motor Off Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motor On Current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActRawPosition.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActVoltage.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActTemperature.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActCurrentPhase1.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActCurrentPhase2.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locate moves</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Home-run steps left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step eff. difference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message counter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Modbus CRC errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Overrun errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetUseEncoder.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetMotorCurrent.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetSpeed.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetInitSpeed.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetLaggingMax.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetTemperatureLimit.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Baud Rate [kBd]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digital I/O pins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gear ratio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dead band</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Step mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Motor speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset/Speed Hi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActProductionCode.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActVersionROM.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActVersionRAM.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActPositionOffsLow.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActPositionOffsBlock.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActPositionOffsHigh.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Register lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locate max. moves</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locate sensor delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locate step size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>List zero offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temperature offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADC offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ADC scale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActEncoderUsed.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActSpeed.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActLaggingMax.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActTemperatureLimit.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActADConverterOffset.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelActADConverterSlope.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>15%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>20%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>25%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>30%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>35%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>40%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>45%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>50%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>55%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>60%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>65%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>70%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>75%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>80%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>85%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>90%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>95%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>100%</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
