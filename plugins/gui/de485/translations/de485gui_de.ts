<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>DE485Widget</name>
    <message>
        <source>jorv-de485gui</source>
        <translation>Jorv-DE-485-GUI</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Jorv DE Actuator - General</source>
        <translation>Jorv DE Stellglied - Allgemein</translation>
    </message>
    <message>
        <source>DE system t&amp;ype:</source>
        <translation>DE-System&amp;typ:</translation>
    </message>
    <message>
        <source>dilution actuator</source>
        <translation>Verdünnungswasser-Stellglied</translation>
    </message>
    <message>
        <source>slice lip actuator</source>
        <translation>Blendenstellglied</translation>
    </message>
    <message>
        <source>coater actuator</source>
        <translation>Streichmaschinen-Stellglied</translation>
    </message>
    <message>
        <source>scanner interface</source>
        <translation>Scanner-Schnittstelle</translation>
    </message>
    <message>
        <source>Auxiliary settings:</source>
        <translation>Zusätzliche Einstellungen:</translation>
    </message>
    <message>
        <source>Number of &amp;banks:</source>
        <translation>Anzahl der &amp;Zeilen:</translation>
    </message>
    <message>
        <source>&amp;Join all banks into one</source>
        <translation>Alle Zeilen zu einer &amp;verbinden</translation>
    </message>
    <message>
        <source>Number of &amp;zones per bank:</source>
        <translation>Anzahl der &amp;Zonen je Zeile:</translation>
    </message>
    <message>
        <source>Minimal protocol only</source>
        <translation>Nur minimales Protokoll</translation>
    </message>
    <message>
        <source>Actual number of zones:</source>
        <translation>Tatsächliche Anzahl der Zonen:</translation>
    </message>
    <message>
        <source>Number of system links:</source>
        <translation>Anzahl der Systemverbindungen:</translation>
    </message>
    <message>
        <source>Actuator link &amp;settings:</source>
        <translation>Stellglied-Verbindungs&amp;einstellungen:</translation>
    </message>
    <message>
        <source>link #</source>
        <translation>Link #</translation>
    </message>
    <message>
        <source>Actuator link status:</source>
        <translation>Stellglied-Verbindungsstatus:</translation>
    </message>
    <message>
        <source>disconnected;connected</source>
        <translation>nicht verbunden;verbunden</translation>
    </message>
    <message>
        <source>Actuator link heartbeat:</source>
        <translation>Stellglied-Verbindungsherzschlag:</translation>
    </message>
    <message>
        <source>Setpoint delta max.:</source>
        <translation>Sollwertdifferenz max.:</translation>
    </message>
    <message>
        <source>Setpoint deadband:</source>
        <translation>Sollwert-Totband:</translation>
    </message>
    <message>
        <source>Setpoint retries max.:</source>
        <translation>Sollwert-Wiederholungen max.:</translation>
    </message>
    <message>
        <source>Status timeouts max.:</source>
        <translation>Status-Zeitüberschreitungen max.:</translation>
    </message>
    <message>
        <source>System &amp;poll cycle time [ms]:</source>
        <translation>System-&amp;Abfragezyklus [ms]:</translation>
    </message>
    <message>
        <source>ONLY FOR SIMULATION !!!</source>
        <translation>NUR FÜR SIMULATION !!!</translation>
    </message>
    <message>
        <source>Actuator display in &amp;volts:</source>
        <translation>Stellglied-Anzeige in &amp;Volt:</translation>
    </message>
    <message>
        <source>Simulation mode enable</source>
        <translation>Simulationsbetrieb einschalten</translation>
    </message>
    <message>
        <source>Address/Version</source>
        <translation>Adresse/Version</translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Address/Version</source>
        <translation>Jorv DE Stellglied - Adresse/Version</translation>
    </message>
    <message>
        <source>Actuator Address Mapping</source>
        <translation>Stellglied-Adresszuordnung</translation>
    </message>
    <message>
        <source>Actuator Firmware Version</source>
        <translation>Stellglied-Firmwareversion</translation>
    </message>
    <message>
        <source>zone #</source>
        <translation>Zone #</translation>
    </message>
    <message>
        <source>bank #</source>
        <translation>Zeile #</translation>
    </message>
    <message>
        <source>Scaling</source>
        <translation>Skalierung</translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Scaling</source>
        <translation>Jorv DE Stellglied - Skalierung</translation>
    </message>
    <message>
        <source>Actuator Scaling Slopes</source>
        <translation>Stellglied-Skalierungssteigungen</translation>
    </message>
    <message>
        <source>Actuator Scaling Offsets</source>
        <translation>Stellglied-Skalierungsversätze</translation>
    </message>
    <message>
        <source>Positions</source>
        <translation>Positionen</translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Positions</source>
        <translation>Jorv DE Stellglied - Positionen</translation>
    </message>
    <message>
        <source>Actuator Setpoint Positions</source>
        <translation>Stellglied-Sollpositionen</translation>
    </message>
    <message>
        <source>Actuator Feedback Positions</source>
        <translation>Stellglied-Istpositionen</translation>
    </message>
    <message>
        <source>Mode/Status</source>
        <translation>Modus/Status</translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Mode/Status</source>
        <translation>Jorv DE Stellglied - Modus/Status</translation>
    </message>
    <message>
        <source>Actuator Zone Mode</source>
        <translation>Stellglied-Zonenmodus</translation>
    </message>
    <message>
        <source>Actuator Zone Status</source>
        <translation>Stellglied-Zonenstatus</translation>
    </message>
    <message>
        <source>ENABLED;DISABLED</source>
        <translation>ANGEWÄHLT;ABGEWÄHLT</translation>
    </message>
    <message>
        <source>OK;DISABLED;FAILED;POSERROR</source>
        <translation>OK;ABGEWÄHLT;FEHLERHAFT;POSITIONIERUNGSFEHLER</translation>
    </message>
    <message>
        <source>Slice Lip</source>
        <translation>Blende</translation>
    </message>
    <message>
        <source>Jorv DE Actuator - Slice Lip</source>
        <translation>Jorv DE Stellglied - Blende</translation>
    </message>
    <message>
        <source>Zone selected for adjustment operation:</source>
        <translation>Für die Justierung angewählte Zone:</translation>
    </message>
    <message>
        <source>(999 selects all zones)</source>
        <translation>(999 wählt alle Zonen)</translation>
    </message>
    <message>
        <source>Set Slope+Offset</source>
        <translation>Steigung+Versatz setzen</translation>
    </message>
    <message>
        <source>Auto Zero ADC Offset</source>
        <translation>ADC-Versatz automatisch nullen</translation>
    </message>
    <message>
        <source>Set Manual ADC Offset</source>
        <translation>ADC-Versatz von Hand setzen</translation>
    </message>
    <message>
        <source>Position Slopes</source>
        <translation>Positionssteigungen</translation>
    </message>
    <message>
        <source>Position Offsets</source>
        <translation>Positionsversätze</translation>
    </message>
    <message>
        <source>ADC Offsets</source>
        <translation>ADC-Versätze</translation>
    </message>
    <message>
        <source>Dilution/Voltage</source>
        <translation>Verdünnung/Spannung</translation>
    </message>
    <message>
        <source>Jorv DE Actuator -Dilution</source>
        <translation>Jorv DE Stellglied -Verdünnung</translation>
    </message>
    <message>
        <source>Zone selected for calibration operation:</source>
        <translation>Für die Kalibrierung angewählte Zone:</translation>
    </message>
    <message>
        <source>Bank selected for calibration operation:</source>
        <translation>Für die Kalibrierung angewählte Zeile:</translation>
    </message>
    <message>
        <source>(ignore if just 1 bank)</source>
        <translation>(bei nur 1 Zeile ohne Bedeutung)</translation>
    </message>
    <message>
        <source>Start Automatic Calibration</source>
        <translation>Automatische Kalibrierung starten</translation>
    </message>
    <message>
        <source>Lower Edges</source>
        <translation>Untere Kanten</translation>
    </message>
    <message>
        <source>Upper Edges</source>
        <translation>Obere Kanten</translation>
    </message>
    <message>
        <source>ADC Volt</source>
        <translation>ADC Volt</translation>
    </message>
</context>
</TS>
