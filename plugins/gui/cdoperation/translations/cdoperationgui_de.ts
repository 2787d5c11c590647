<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CdOperationWidget</name>
    <message>
        <source>jorv-CD-operation</source>
        <translation>jorv-CD-Bedienung</translation>
    </message>
    <message>
        <source>Overview</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>CD Operation - Overview</source>
        <translation>CD-Bedienung - Übersicht</translation>
    </message>
    <message>
        <source>CD Control Quality:</source>
        <translation>CD-Regelgüte:</translation>
    </message>
    <message>
        <source>1ST</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LAST</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MAX</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVRG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MIN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DIFF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2SIG</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DIFF[%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2SIG[%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mapped error profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Control Operation:</source>
        <translation>CD-Regelung:</translation>
    </message>
    <message>
        <source>CD operation mode:</source>
        <translation>CD-Betriebsart:</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Automatik</translation>
    </message>
    <message>
        <source>Remote</source>
        <translation>Fern</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Hand</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Vor Ort</translation>
    </message>
    <message>
        <source>CD control average:</source>
        <translation>CD-Regelung Mittelwert:</translation>
    </message>
    <message>
        <source>Transport delay [s]:</source>
        <translation>Transportverzögerung [s]:</translation>
    </message>
    <message>
        <source>Remaining time [s]:</source>
        <translation>Restzeit [s]:</translation>
    </message>
    <message>
        <source>CD control counter:</source>
        <translation>CD-Regelzähler:</translation>
    </message>
    <message>
        <source>Scanner position:</source>
        <translation>Scannerposition:</translation>
    </message>
    <message>
        <source>Dry/Basis weight:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine Parameters:</source>
        <translation>Maschinenparameter:</translation>
    </message>
    <message>
        <source>Machine speed:</source>
        <translation>Maschinengeschwindigkeit:</translation>
    </message>
    <message>
        <source>Machine grade code:</source>
        <translation>Sortencode:</translation>
    </message>
    <message>
        <source>Machine trim width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine trim offsets:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressure difference [bar]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flow ratio [%]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sheet on machine:</source>
        <translation>Bahn auf der Maschine:</translation>
    </message>
    <message>
        <source>Actuator system on-sheet:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator contactor energized:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Control Communication:</source>
        <translation>CD-Regelung Kommunikation:</translation>
    </message>
    <message>
        <source>Actuator comm link status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner comm link status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zones</source>
        <translation>Stellgliedzonen</translation>
    </message>
    <message>
        <source>Mapped Error Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone Setpoints &amp; Feedbacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operation Profiles</source>
        <translation>Bedienprofile</translation>
    </message>
    <message>
        <source>CD Operation - Main Profiles</source>
        <translation>CD-Bedienung - Hauptprofile</translation>
    </message>
    <message>
        <source>DELTA[s]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mapped profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zone #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>target profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target profile selection:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample mapped to target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear selected target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mapped target</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>setpoint positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>feedback</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>feedback positions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto;Remote;Manual;Local</source>
        <translation>Automatik;Fern;Hand;Vor Ort</translation>
    </message>
    <message>
        <source>Mode Set</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>actuator profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone Setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target Profiles</source>
        <translation>Sollprofile</translation>
    </message>
    <message>
        <source>CD Operation - Target Profile</source>
        <translation>CD-Bedienung - Sollprofil</translation>
    </message>
    <message>
        <source>filtered profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner Databoxes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filtered Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dbx #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Res. Profiles</source>
        <translation>Hochaufl. Profile</translation>
    </message>
    <message>
        <source>CD Operation - High Res. Profiles</source>
        <translation>CD-Bedienung - Hochaufgelöste Profile</translation>
    </message>
    <message>
        <source>scanner profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unfiltered Scanner Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>error profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Control Error Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator</source>
        <translation>Stellglieder</translation>
    </message>
    <message>
        <source>CD Operation - Actuator Positions</source>
        <translation>CD-Bedienung - Stellgliedpositionen</translation>
    </message>
    <message>
        <source>setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stored setpoint profiles:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save actuator setpoints</source>
        <translation>Stellgliedsollwerte speichern</translation>
    </message>
    <message>
        <source>Load actuator setpoints</source>
        <translation>Stellgliedsollwerte laden</translation>
    </message>
    <message>
        <source>Clear actuator setpoints</source>
        <translation>Stellgliedsollwerte löschen</translation>
    </message>
    <message>
        <source>Global CD operation mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD actuator flushing:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start flushing</source>
        <translation>Spülen starten</translation>
    </message>
    <message>
        <source>Stored Setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mode / Status</source>
        <translation>Modus / Status</translation>
    </message>
    <message>
        <source>CD Operation - Zone Mode &amp; Status</source>
        <translation>CD-Bedienung - Zonenmodus &amp; Status</translation>
    </message>
    <message>
        <source>Zone Mode</source>
        <translation>Zonenmodus</translation>
    </message>
    <message>
        <source>Zone In Local</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK;0: ZONE IN LOCAL;1: ZONE FAILED;2: POSITIONING ERROR;3: OTHER ERROR;4: UPPER ACTUATOR LIMIT;5: LOWER ACTUATOR LIMIT;6: UPPER CONTROL LIMIT;7: LOWER CONTROL LIMIT;8: UPPER BENDING LIMIT;9: LOWER BENDING LIMIT;10: ZONE OPEN CIRCUIT;11: ZONE SHORT CIRCUIT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone Status</source>
        <translation>Zonenstatus</translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation>Alarme</translation>
    </message>
    <message>
        <source>CD Operation - Alarm Messages</source>
        <translation>CD-Bedienung - Alarmmeldungen</translation>
    </message>
    <message>
        <source>Actual Alarms</source>
        <translation>Aktuelle Alarme</translation>
    </message>
    <message>
        <source>Date &amp; Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Count</source>
        <translation>Anzahl</translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meldung</translation>
    </message>
    <message>
        <source>Alarm History</source>
        <translation>Alarmhistorie</translation>
    </message>
    <message>
        <source>Date &amp; Time                  Type     Message</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Color Maps</source>
        <translation>Farbkarten</translation>
    </message>
    <message>
        <source>CD Operation - Color Maps</source>
        <translation>CD-Bedienung - Farbkarten</translation>
    </message>
    <message>
        <source>Scanner Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>spline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>contour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>grid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>auto-scale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Databoxes (same orientation as scanner)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans (newest scan at bottom)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Dry Weight (unfiltered profile from scanner)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile + Actuator Feedbacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile (mapped in CD + filtered in MD)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Feedback Positionss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Mode + Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zone Mode (0=Auto 1=Remote 2=Manual 3=Local)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator Zone Status (Bit Array, meaning see tooltip)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>CD Operation - Statistics</source>
        <translation>CD-Bedienung - Statistik</translation>
    </message>
    <message>
        <source>Scanner Profile Statistics (Tappi TIP 1101-1, updated every scan)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Manual) Reel Turnup Signal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last scan time (ISO)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ReelNo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto[%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CDmax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CDavrg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CDmin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MDmax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MDavrg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MDmin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MD2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOTmax</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOTavrg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOTmin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TOT2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RES2sig</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MD2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tot2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Res2s%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner Profile Statistics (Tappi TIP 1101-1, updated every reel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Reel Statistics History</source>
        <translation>Tambourstatistik löschen</translation>
    </message>
    <message>
        <source>Last reel time (ISO)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile Statistics (Tappi TIP 1101-1, updated every scan)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapped Profile Statistics (Tappi TIP 1101-1, updated every reel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adaption</source>
        <translation>Adaption</translation>
    </message>
    <message>
        <source>CD Operation - Adaption</source>
        <translation>CD-Bedienung - Adaption</translation>
    </message>
    <message>
        <source>Remaining delay [s]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Model / Sensor Delta</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
