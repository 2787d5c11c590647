<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_MX">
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
</context>
</TS>
