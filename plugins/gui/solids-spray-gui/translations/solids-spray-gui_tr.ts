<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>SolidsSprayWidget</name>
    <message>
        <source>jorv-solids-spray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Main Operation Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customer Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids-Spray Operation:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main air feeding valve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fluidization valve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fluidization shaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High voltage enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System enable mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System standby mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic weight control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids-Spray Parameters:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feeding pressure [bar]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine speed [m/min]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sheet width [mm]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids-Spray Status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids system running:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids system on-sheet:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids comm link OK:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>#</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SP [gsm]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FB [gsm]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids Weight [gsm]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SP [%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FB [%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids Percentage [%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow Operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Combined Flows [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Atomizing Flow [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Flow Operation Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow SP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow FB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow Profiles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids Air Flow [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids Flow [g/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dosage Air Flow [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Flow Profiles Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressures/Flows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Pressures/Flows Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Calibration Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT I/O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray EtherCAT I/O Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray General Settings Page</source>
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
        <source>Addressing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Addressing Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Weight SP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow% SP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Combined</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Atomizing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setpoints air flows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure offsets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressures compensated</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure differences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calc. air flows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flow% FB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids flw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp; weight</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Air flow conversions, enter pressure p[bar] / flow q[l/min] value pairs, coefficients get calculated:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure calibration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>feeding + dosage air ch #1 + #2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>atomizing air ch #3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>feeding offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>p [bar]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>q [l/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>B</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coefficients</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids flow calibration, press while measuring, then enter mass [g] in &apos;measured&apos; column, slope gets adjusted:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>solids flow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>q [g/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>accumulated  /</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>m [g]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>measured mass</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>flow slope</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>slope</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>flow offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>offset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pressure offsets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Analog Inputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT PWM Outputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Digital Inputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Digital Outputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Analog Outputs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Maximum pressure:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mi&amp;nimum pressure:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure &amp;offset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure &amp;slope:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max. pressure &amp;difference:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Air flow control gain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Maximum position:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mi&amp;nimum position:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position &amp;offset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position &amp;slope:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position deadband:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position delta max.:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Maximum solids flow:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mi&amp;nimum solids flow:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids &amp;weight slope:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids weight gain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High-voltage PW [%]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Link IP address/port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Link polling cycle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT link heartbeat:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of zones:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zones per group:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT I/O settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of modules:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channels per module:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interlocks settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interlocks enable mask:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Interlocks polarity mask:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids-spray actuator zones:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Analog Inputs (general):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Analog Outputs (test only):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Digital Inputs (optional):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Digital Outputs (optional):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT PWM Outputs (HV+valves):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Analog Inputs (pressure sensors):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Digital Inputs (interlocks):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ONLY FOR SIMULATION !!!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>jserial/JserialSetupSimulationMode.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simulation mode enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator system &amp;operational</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT I/O Reference &amp; Actual Modules Address Tables:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Solids-Spray Zone Address Table (Mod./Chn. of PWM 1-3, PAI 1-3, FAI 4):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>EtherCAT Module Lists:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
