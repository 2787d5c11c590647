<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CdTuningWidget</name>
    <message>
        <source>jorv-CD-tuning</source>
        <translation>jorv-CD-Optimierung</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>CD Tuning - General Settings</source>
        <translation>CD-Optimierung - Allgemeine Einstellungen</translation>
    </message>
    <message>
        <source>&amp;Grade general model:</source>
        <translation>&amp;Allgemeines Sortenmodell:</translation>
    </message>
    <message>
        <source>Machine web &amp;length [m,EU]:</source>
        <translation>Bahn&amp;länge der Maschine [m,EU]:</translation>
    </message>
    <message>
        <source>Machine reel &amp;speed [m/min]:</source>
        <translation>Roller&amp;geschwindigkeit [m/min]:</translation>
    </message>
    <message>
        <source>Current &amp;grade code:</source>
        <translation>Aktueller &amp;Sortencode:</translation>
    </message>
    <message>
        <source>Current grade &amp;index:</source>
        <translation>Aktueller Sorten&amp;index:</translation>
    </message>
    <message>
        <source>Number of grade entries:</source>
        <translation>Anzahl der Sorteneinträge:</translation>
    </message>
    <message>
        <source>CD actuator t&amp;ype:</source>
        <translation>CD-Stellglied&amp;typ:</translation>
    </message>
    <message>
        <source>moisture steam box</source>
        <translation>Feuchte Dampfblaskasten</translation>
    </message>
    <message>
        <source>moisture water spray</source>
        <translation>Feuchte Wasserbedüsung</translation>
    </message>
    <message>
        <source>moisture electrical IR</source>
        <translation>Feuchte elektrisches IR</translation>
    </message>
    <message>
        <source>moisture gas heating</source>
        <translation>Feuchte Gasheizung</translation>
    </message>
    <message>
        <source>weight slice-lip head box</source>
        <translation>Gewicht Blendenstoffauflauf</translation>
    </message>
    <message>
        <source>weight dilution head box</source>
        <translation>Gewicht Verdünnungsstoffauflauf</translation>
    </message>
    <message>
        <source>caliper induction heating</source>
        <translation>Dicke Induktionsheizung</translation>
    </message>
    <message>
        <source>caliper air blow box</source>
        <translation>Dicke Luftblaskasten</translation>
    </message>
    <message>
        <source>caliper hydraulic roll</source>
        <translation>Dicke hydraulische Walze</translation>
    </message>
    <message>
        <source>coat weight slice-lip</source>
        <translation>Strichgewicht Blende</translation>
    </message>
    <message>
        <source>thermal die bolts</source>
        <translation>thermische Düsenbolzen</translation>
    </message>
    <message>
        <source>CD control &amp;mode:</source>
        <translation>CD-Regel&amp;modus:</translation>
    </message>
    <message>
        <source>static CD control</source>
        <translation>statische CD-Regelung</translation>
    </message>
    <message>
        <source>integrating CD control</source>
        <translation>integrierende CD-Regelung</translation>
    </message>
    <message>
        <source>manual CD control</source>
        <translation>manuelle CD-Regelung</translation>
    </message>
    <message>
        <source>dynamic CD control</source>
        <translation>dynamische CD-Regelung</translation>
    </message>
    <message>
        <source>Number of actuator zones:</source>
        <translation>Anzahl der Stellzonen:</translation>
    </message>
    <message>
        <source>Number of QCS databoxes:</source>
        <translation>Anzahl der QCS-Datenboxen:</translation>
    </message>
    <message>
        <source>&amp;Target profile mode:</source>
        <translation>&amp;Zielprofilmodus:</translation>
    </message>
    <message>
        <source>disable target profiles</source>
        <translation>Zielprofile aus</translation>
    </message>
    <message>
        <source>enable target profiles</source>
        <translation>Zielprofile ein</translation>
    </message>
    <message>
        <source>enable target, but no buttons</source>
        <translation>Zielprofile ein, ohne Tasten</translation>
    </message>
    <message>
        <source>Machine trim display mode:</source>
        <translation>Anzeige des Randbeschnitts:</translation>
    </message>
    <message>
        <source>no display of trim info</source>
        <translation>keine Beschnittanzeige</translation>
    </message>
    <message>
        <source>display edge trim offsets</source>
        <translation>Randbeschnitt anzeigen</translation>
    </message>
    <message>
        <source>display total trim width</source>
        <translation>Gesamtbeschnittbreite anzeigen</translation>
    </message>
    <message>
        <source>Machine transport delay [s]:</source>
        <translation>Transportverzögerung der Maschine [s]:</translation>
    </message>
    <message>
        <source>CD control counter:</source>
        <translation>CD-Regelzähler:</translation>
    </message>
    <message>
        <source>CD control adaptive gain:</source>
        <translation>Adaptive Verstärkung der CD-Regelung:</translation>
    </message>
    <message>
        <source>CD control heartbeat:</source>
        <translation>Lebenszeichen der CD-Regelung:</translation>
    </message>
    <message>
        <source>Actuator link heartbeat:</source>
        <translation>Lebenszeichen der Stellgliedverbindung:</translation>
    </message>
    <message>
        <source>Scanner / QCS link heartbeat:</source>
        <translation>Lebenszeichen der Scanner-/QCS-Verbindung:</translation>
    </message>
    <message>
        <source>Number of CD controls in system:</source>
        <translation>Anzahl der CD-Regelungen im System:</translation>
    </message>
    <message>
        <source>Index of this CD control in system:</source>
        <translation>Index dieser CD-Regelung im System:</translation>
    </message>
    <message>
        <source>Sync timeout of this CD control [s]:</source>
        <translation>Synchronisationszeit dieser CD-Regelung [s]:</translation>
    </message>
    <message>
        <source>CD controls ready status:</source>
        <translation>Bereitschaft der CD-Regelungen:</translation>
    </message>
    <message>
        <source>Actuator flushing cycle time [s]:</source>
        <translation>Spülzykluszeit der Stellglieder [s]:</translation>
    </message>
    <message>
        <source>Actuator flushing group size [2..10]:</source>
        <translation>Spülgruppengröße der Stellglieder [2..10]:</translation>
    </message>
    <message>
        <source>Actuator flushing number of loops [0..1000]:</source>
        <translation>Anzahl der Spüldurchläufe [0..1000]:</translation>
    </message>
    <message>
        <source>Actuator flushing direction inverted</source>
        <translation>Spülrichtung umgekehrt</translation>
    </message>
    <message>
        <source>Actuator flushing step count:</source>
        <translation>Spülschritt:</translation>
    </message>
    <message>
        <source>Actuator flushing loop count:</source>
        <translation>Spüldurchlauf:</translation>
    </message>
    <message>
        <source>Actuator flushing operation start</source>
        <translation>Spülen starten</translation>
    </message>
    <message>
        <source>Actuator breaker &amp;tripped</source>
        <translation>Stellglied-Schutzschalter ausgelös&amp;t</translation>
    </message>
    <message>
        <source>CD-Control verbose level</source>
        <translation>Meldungsstufe der CD-Regelung</translation>
    </message>
    <message>
        <source>Actuator system &amp;retracted</source>
        <translation>Stellgliedsystem ausgefah&amp;ren</translation>
    </message>
    <message>
        <source>Grades</source>
        <translation>Sorten</translation>
    </message>
    <message>
        <source>CD Tuning - Grade Settings</source>
        <translation>CD-Optimierung - Sorteneinstellungen</translation>
    </message>
    <message>
        <source>Current grade c&amp;ode:</source>
        <translation>Aktueller Sorten&amp;code:</translation>
    </message>
    <message>
        <source>&amp;General model</source>
        <translation>&amp;Allgemeines Modell</translation>
    </message>
    <message>
        <source>&amp;Response model</source>
        <translation>&amp;Antwortmodell</translation>
    </message>
    <message>
        <source>&amp;Mapping model</source>
        <translation>&amp;Zuordnungsmodell</translation>
    </message>
    <message>
        <source>&amp;Current grade / model index:</source>
        <translation>Aktueller Sorten- / Modell&amp;index:</translation>
    </message>
    <message>
        <source>Size of grade / model tables:</source>
        <translation>Größe der Sorten- / Modelltabellen:</translation>
    </message>
    <message>
        <source>Grade code + models tables</source>
        <translation>Sortencodes + Modelltabellen</translation>
    </message>
    <message>
        <source>Grade #0</source>
        <translation>Sorte #0</translation>
    </message>
    <message>
        <source>Grade code</source>
        <translation>Sortencode</translation>
    </message>
    <message>
        <source>General model</source>
        <translation>Allgemeines Modell</translation>
    </message>
    <message>
        <source>Response model</source>
        <translation>Antwortmodell</translation>
    </message>
    <message>
        <source>Mapping model</source>
        <translation>Zuordnungsmodell</translation>
    </message>
    <message>
        <source>General model  table</source>
        <translation>Allgemeine Modelltabelle</translation>
    </message>
    <message>
        <source>Model #0</source>
        <translation>Modell #0</translation>
    </message>
    <message>
        <source>Machine web length [m,EU]</source>
        <translation>Bahnlänge der Maschine [m,EU]</translation>
    </message>
    <message>
        <source>Machine reel speed [m/min]</source>
        <translation>Rollergeschwindigkeit [m/min]</translation>
    </message>
    <message>
        <source>Response model  table</source>
        <translation>Antwortmodelltabelle</translation>
    </message>
    <message>
        <source>Actuator relative gain</source>
        <translation>Relative Stellgliedverstärkung</translation>
    </message>
    <message>
        <source>Actuator gain reference</source>
        <translation>Verstärkungsreferenz</translation>
    </message>
    <message>
        <source>Actuator response width</source>
        <translation>Antwortbreite</translation>
    </message>
    <message>
        <source>Mapping model  table</source>
        <translation>Zuordnungsmodelltabelle</translation>
    </message>
    <message>
        <source>Lower zone</source>
        <translation>Untere Zone</translation>
    </message>
    <message>
        <source>Lower dbx</source>
        <translation>Untere Dbx</translation>
    </message>
    <message>
        <source>Upper zone</source>
        <translation>Obere Zone</translation>
    </message>
    <message>
        <source>Upper dbx</source>
        <translation>Obere Dbx</translation>
    </message>
    <message>
        <source>Map. model</source>
        <translation>Zuord.-Modell</translation>
    </message>
    <message>
        <source>Track. mode</source>
        <translation>Nachf.-Modus</translation>
    </message>
    <message>
        <source>Lower height</source>
        <translation>Untere Höhe</translation>
    </message>
    <message>
        <source>Upper height</source>
        <translation>Obere Höhe</translation>
    </message>
    <message>
        <source>Lower width</source>
        <translation>Untere Breite</translation>
    </message>
    <message>
        <source>Upper width</source>
        <translation>Obere Breite</translation>
    </message>
    <message>
        <source>Response</source>
        <translation>Antwort</translation>
    </message>
    <message>
        <source>CD Tuning - Response Settings</source>
        <translation>CD-Optimierung - Antworteinstellungen</translation>
    </message>
    <message>
        <source>&amp;Grade response model:</source>
        <translation>&amp;Antwortmodell der Sorte:</translation>
    </message>
    <message>
        <source>Actuator relative &amp;gain:</source>
        <translation>Relative Stellglied&amp;verstärkung:</translation>
    </message>
    <message>
        <source>Actuator response &amp;width:</source>
        <translation>Antwort&amp;breite des Stellglieds:</translation>
    </message>
    <message>
        <source>Physical &amp;actuator width:</source>
        <translation>Physikalische &amp;Stellgliedbreite:</translation>
    </message>
    <message>
        <source>Physical &amp;databox width:</source>
        <translation>Physikalische &amp;Datenboxbreite:</translation>
    </message>
    <message>
        <source>Width of &amp;edge actuator(s) [%]:</source>
        <translation>Breite der &amp;Randstellglieder [%]:</translation>
    </message>
    <message>
        <source>&amp;Number of edge actuators per side:</source>
        <translation>A&amp;nzahl der Randstellglieder je Seite:</translation>
    </message>
    <message>
        <source>Mapping</source>
        <translation>Zuordnung</translation>
    </message>
    <message>
        <source>CD Tuning - Mapping Settings</source>
        <translation>CD-Optimierung - Zuordnungseinstellungen</translation>
    </message>
    <message>
        <source>&amp;Grade mapping model:</source>
        <translation>&amp;Zuordnungsmodell der Sorte:</translation>
    </message>
    <message>
        <source>CD mapping model:</source>
        <translation>CD-Zuordnungsmodell:</translation>
    </message>
    <message>
        <source>linear</source>
        <translation>linear</translation>
    </message>
    <message>
        <source>polynome</source>
        <translation>Polynom</translation>
    </message>
    <message>
        <source>linear+^2</source>
        <translation>linear+^2</translation>
    </message>
    <message>
        <source>linear+^3</source>
        <translation>linear+^3</translation>
    </message>
    <message>
        <source>Bump test:</source>
        <translation>Sprungtest:</translation>
    </message>
    <message>
        <source>Zone #</source>
        <translation>Zone #</translation>
    </message>
    <message>
        <source>Databox #</source>
        <translation>Datenbox #</translation>
    </message>
    <message>
        <source>&amp;Lower side:</source>
        <translation>&amp;Untere Seite:</translation>
    </message>
    <message>
        <source>&amp;Upper side:</source>
        <translation>&amp;Obere Seite:</translation>
    </message>
    <message>
        <source>&amp;Initialize all (!!!)</source>
        <translation>Alles &amp;initialisieren (!!!)</translation>
    </message>
    <message>
        <source>Calculate &amp;mapping</source>
        <translation>Zuordnung &amp;berechnen</translation>
    </message>
    <message>
        <source>Total width:</source>
        <translation>Gesamtbreite:</translation>
    </message>
    <message>
        <source>[mm,EU]</source>
        <translation>[mm,EU]</translation>
    </message>
    <message>
        <source>Machine:</source>
        <translation>Maschine:</translation>
    </message>
    <message>
        <source>Calculated:</source>
        <translation>Berechnet:</translation>
    </message>
    <message>
        <source>Scanner:</source>
        <translation>Scanner:</translation>
    </message>
    <message>
        <source>Edge tracking mode:</source>
        <translation>Randnachführung:</translation>
    </message>
    <message>
        <source>no edge tracking</source>
        <translation>keine Randnachführung</translation>
    </message>
    <message>
        <source>edge width tracking</source>
        <translation>Randbreite nachführen</translation>
    </message>
    <message>
        <source>edge height tracking</source>
        <translation>Randhöhe nachführen</translation>
    </message>
    <message>
        <source>edge ratio tracking</source>
        <translation>Randverhältnis nachführen</translation>
    </message>
    <message>
        <source>edge databox tracking</source>
        <translation>Randdatenbox nachführen</translation>
    </message>
    <message>
        <source>edge offset tracking</source>
        <translation>Randversatz nachführen</translation>
    </message>
    <message>
        <source>Shrinkage settings:</source>
        <translation>Schrumpfungseinstellungen:</translation>
    </message>
    <message>
        <source>Lower edge</source>
        <translation>Unterer Rand</translation>
    </message>
    <message>
        <source>Upper edge</source>
        <translation>Oberer Rand</translation>
    </message>
    <message>
        <source>Sheet edge &amp;height:</source>
        <translation>Rand&amp;höhe:</translation>
    </message>
    <message>
        <source>Sheet edge &amp;width:</source>
        <translation>Rand&amp;breite:</translation>
    </message>
    <message>
        <source>Sheet edge &amp;offset:</source>
        <translation>Rand&amp;versatz:</translation>
    </message>
    <message>
        <source>Shrinkage minimum:</source>
        <translation>Schrumpfung Minimum:</translation>
    </message>
    <message>
        <source>Shrinkage average:</source>
        <translation>Schrumpfung Mittelwert:</translation>
    </message>
    <message>
        <source>Shrinkage maximum:</source>
        <translation>Schrumpfung Maximum:</translation>
    </message>
    <message>
        <source>Center</source>
        <translation>Mitte</translation>
    </message>
    <message>
        <source>Shrinkage</source>
        <translation>Schrumpfung</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>CD Tuning - Scanner Settings</source>
        <translation>CD-Optimierung - Scannereinstellungen</translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation>Simulation</translation>
    </message>
    <message>
        <source>CD Tuning - Simulation Settings</source>
        <translation>CD-Optimierung - Simulationseinstellungen</translation>
    </message>
    <message>
        <source>Actuator</source>
        <translation>Stellglied</translation>
    </message>
    <message>
        <source>CD Tuning - Actuator Settings</source>
        <translation>CD-Optimierung - Stellgliedeinstellungen</translation>
    </message>
    <message>
        <source>Optimization</source>
        <translation>Optimierung</translation>
    </message>
    <message>
        <source>CD Tuning - Optimization Settings</source>
        <translation>CD-Optimierung - Optimierungseinstellungen</translation>
    </message>
    <message>
        <source>Adaption</source>
        <translation>Adaption</translation>
    </message>
    <message>
        <source>CD Tuning - Adaption Display</source>
        <translation>CD-Optimierung - Adaptionsanzeige</translation>
    </message>
    <message>
        <source>Model / Sensor Delta</source>
        <translation>Modell- / Sensordelta</translation>
    </message>
    <message>
        <source>Model / Sensor Correlation</source>
        <translation>Modell- / Sensorkorrelation</translation>
    </message>
    <message>
        <source>Correlation Numerical Trends</source>
        <translation>Numerische Korrelationstrends</translation>
    </message>
    <message>
        <source>Correlation Graphical Trends</source>
        <translation>Grafische Korrelationstrends</translation>
    </message>
    <message>
        <source>Bending</source>
        <translation>Biegung</translation>
    </message>
    <message>
        <source>CD Tuning - Bending Display</source>
        <translation>CD-Optimierung - Biegungsanzeige</translation>
    </message>
</context>
</TS>
