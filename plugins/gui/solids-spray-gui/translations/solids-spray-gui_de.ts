<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>SolidsSprayWidget</name>
    <message>
        <source>jorv-solids-spray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Operation</source>
        <translation>Hauptbetrieb</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Main Operation Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customer Name</source>
        <translation>Kundenname</translation>
    </message>
    <message>
        <source>Solids-Spray Operation:</source>
        <translation>Feststoffsprühen, Betrieb:</translation>
    </message>
    <message>
        <source>Main air feeding valve</source>
        <translation>Hauptluftzufuhrventil</translation>
    </message>
    <message>
        <source>Fluidization valve</source>
        <translation>Fluidisierungsventil</translation>
    </message>
    <message>
        <source>Fluidization shaker</source>
        <translation>Fluidisierungsrüttler</translation>
    </message>
    <message>
        <source>High voltage enable</source>
        <translation>Hochspannung freigeben</translation>
    </message>
    <message>
        <source>System enable mode</source>
        <translation>System freigegeben</translation>
    </message>
    <message>
        <source>System standby mode</source>
        <translation>System in Bereitschaft</translation>
    </message>
    <message>
        <source>Automatic weight control</source>
        <translation>Automatische Gewichtsregelung</translation>
    </message>
    <message>
        <source>Solids-Spray Parameters:</source>
        <translation>Feststoffsprühen, Parameter:</translation>
    </message>
    <message>
        <source>Feeding pressure [bar]:</source>
        <translation>Zufuhrdruck [bar]:</translation>
    </message>
    <message>
        <source>Machine speed [m/min]:</source>
        <translation>Maschinengeschwindigkeit [m/min]:</translation>
    </message>
    <message>
        <source>Sheet width [mm]:</source>
        <translation>Bahnbreite [mm]:</translation>
    </message>
    <message>
        <source>Solids-Spray Status:</source>
        <translation>Feststoffsprühen, Status:</translation>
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
        <translation>Aktuatorzonen</translation>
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
        <translation>Durchflussbetrieb</translation>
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
        <translation>Durchflussprofile</translation>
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
        <translation>Drücke/Durchflüsse</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Pressures/Flows Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calibration</source>
        <translation>Kalibrierung</translation>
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
        <translation>Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray General Settings Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator t&amp;ype:</source>
        <translation>Aktuator&amp;typ:</translation>
    </message>
    <message>
        <source>tasowheel/TasoWheelSetupActuatorSystem.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Addressing</source>
        <translation>Adressierung</translation>
    </message>
    <message>
        <source>Jorv Solids-Spray Addressing Page</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
