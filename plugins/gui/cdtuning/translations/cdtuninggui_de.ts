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
    <message>
        <source>Scanner profile sheet break &amp;timeout [s]:</source>
        <translation>Scannerprofil Bahnabriss-&amp;Zeitüberschreitung [s]:</translation>
    </message>
    <message>
        <source>Scanner profile &amp;reversed</source>
        <translation>Scannerprofil &amp;umgekehrt</translation>
    </message>
    <message>
        <source>Scanner profile &amp;fill holes</source>
        <translation>Scannerprofil &amp;Lücken füllen</translation>
    </message>
    <message>
        <source>Scanner profile &amp;maximum average [EU]:</source>
        <translation>Scannerprofil &amp;maximaler Mittelwert [EU]:</translation>
    </message>
    <message>
        <source>Scanner profile mode:</source>
        <translation>Scannerprofil-Modus:</translation>
    </message>
    <message>
        <source>Single profile mode</source>
        <translation>Einzelprofil-Modus</translation>
    </message>
    <message>
        <source>Plain profiles mode</source>
        <translation>Einfache Profile</translation>
    </message>
    <message>
        <source>Moisture profile mode</source>
        <translation>Feuchteprofil-Modus</translation>
    </message>
    <message>
        <source>Scanner profile minimum &amp;average [EU]:</source>
        <translation>Scannerprofil minimaler &amp;Mittelwert [EU]:</translation>
    </message>
    <message>
        <source>Scanner sheet width maximum [EU]:</source>
        <translation>Scanner Bahnbreite Maximum [EU]:</translation>
    </message>
    <message>
        <source>Scanner profile maximum 2-&amp;sigma [%]:</source>
        <translation>Scannerprofil maximales 2-&amp;Sigma [%]:</translation>
    </message>
    <message>
        <source>Scanner sheet width minimum [EU]:</source>
        <translation>Scanner Bahnbreite Minimum [EU]:</translation>
    </message>
    <message>
        <source>Scanner profile minimum &amp;width [%]:</source>
        <translation>Scannerprofil minimale &amp;Breite [%]:</translation>
    </message>
    <message>
        <source>Scanner profile offset [databoxes]:</source>
        <translation>Scannerprofil Versatz [Datenboxen]:</translation>
    </message>
    <message>
        <source>Scanner profile &amp;edge limit [%]:</source>
        <translation>Scannerprofil &amp;Randgrenze [%]:</translation>
    </message>
    <message>
        <source>Scanner profile ignore edges</source>
        <translation>Scannerprofil Ränder ignorieren</translation>
    </message>
    <message>
        <source>Scanner profile &amp;auto centering</source>
        <translation>Scannerprofil &amp;automatisch zentrieren</translation>
    </message>
    <message>
        <source>&amp;Dry Weight / Basis Weight mixing [%]:</source>
        <translation>&amp;Trockengewicht / Flächengewicht Mischung [%]:</translation>
    </message>
    <message>
        <source>Scanner profile from QCS - unfiltered raw data</source>
        <translation>Scannerprofil vom QCS - ungefilterte Rohdaten</translation>
    </message>
    <message>
        <source>&amp;Average value of profile for simulation:</source>
        <translation>&amp;Mittelwert des Profils für die Simulation:</translation>
    </message>
    <message>
        <source>Random &amp;noise for simulation [% of avrg]:</source>
        <translation>Zufälliges &amp;Rauschen der Simulation [% des Mittels]:</translation>
    </message>
    <message>
        <source>Random &amp;walk for simulation [% of avrg]:</source>
        <translation>Zufällige &amp;Drift der Simulation [% des Mittels]:</translation>
    </message>
    <message>
        <source>Random zone &amp;bump [% of CD max-min]:</source>
        <translation>Zufällige Zonen&amp;beule [% von CD Max-Min]:</translation>
    </message>
    <message>
        <source>Simulation scan &amp;time [s.*] (0 disables):</source>
        <translation>Simulations-Scan&amp;zeit [s.*] (0 schaltet ab):</translation>
    </message>
    <message>
        <source>&amp;Zeroed simulation edge databoxes:</source>
        <translation>&amp;Genullte Rand-Datenboxen der Simulation:</translation>
    </message>
    <message>
        <source>Simultion edge databox offsets:</source>
        <translation>Simulation Rand-Datenbox-Versätze:</translation>
    </message>
    <message>
        <source>CD control simulation:</source>
        <translation>CD-Regelung Simulation:</translation>
    </message>
    <message>
        <source>&amp;Initialize Simulation</source>
        <translation>Simulation &amp;initialisieren</translation>
    </message>
    <message>
        <source>Simulation Profile</source>
        <translation>Simulationsprofil</translation>
    </message>
    <message>
        <source>Actuator &amp;maximum position:</source>
        <translation>Stellglied &amp;maximale Position:</translation>
    </message>
    <message>
        <source>Actuator steps f&amp;ull range (0 disables):</source>
        <translation>Stellglied Schritte &amp;voller Bereich (0 aus):</translation>
    </message>
    <message>
        <source>CD control ma&amp;ximum position:</source>
        <translation>CD-Regelung ma&amp;ximale Position:</translation>
    </message>
    <message>
        <source>Actuator maximum diff&amp;erence (0 disabl.):</source>
        <translation>Stellglied maximale Diff&amp;erenz (0 aus):</translation>
    </message>
    <message>
        <source>CD control a&amp;verage position:</source>
        <translation>CD-Regelung &amp;mittlere Position:</translation>
    </message>
    <message>
        <source>Actuator maximum &amp;bending (0 disables):</source>
        <translation>Stellglied maximale &amp;Biegung (0 aus):</translation>
    </message>
    <message>
        <source>CD control m&amp;inimum position:</source>
        <translation>CD-Regelung m&amp;inimale Position:</translation>
    </message>
    <message>
        <source>Actuator maximum &amp;stepping (0 disables):</source>
        <translation>Stellglied maximale &amp;Schrittweite (0 aus):</translation>
    </message>
    <message>
        <source>Actuator mi&amp;nimum position:</source>
        <translation>Stellglied mi&amp;nimale Position:</translation>
    </message>
    <message>
        <source>Actuator system &amp;time constant [s]:</source>
        <translation>Stellsystem &amp;Zeitkonstante [s]:</translation>
    </message>
    <message>
        <source>Actuator positioning &amp;deadband:</source>
        <translation>Stellglied Positionier-&amp;Totband:</translation>
    </message>
    <message>
        <source>Actuator system c&amp;ycle time (0 disables):</source>
        <translation>Stellsystem &amp;Zykluszeit (0 aus):</translation>
    </message>
    <message>
        <source>Actuator &amp;offsheet zones mode:</source>
        <translation>Stellglied-Modus der Zonen &amp;außerhalb der Bahn:</translation>
    </message>
    <message>
        <source>move to actuator minimum</source>
        <translation>auf Stellglied-Minimum fahren</translation>
    </message>
    <message>
        <source>move to CD control minimum</source>
        <translation>auf CD-Regelungs-Minimum fahren</translation>
    </message>
    <message>
        <source>no positioning movement</source>
        <translation>keine Positionierbewegung</translation>
    </message>
    <message>
        <source>exactly to last neighbor</source>
        <translation>genau wie letzter Nachbar</translation>
    </message>
    <message>
        <source>parallel to last neighbor</source>
        <translation>parallel zum letzten Nachbarn</translation>
    </message>
    <message>
        <source>unmodified control delta</source>
        <translation>unverändertes Regeldelta</translation>
    </message>
    <message>
        <source>Actuator system acceleration mode</source>
        <translation>Stellsystem Beschleunigungsmodus</translation>
    </message>
    <message>
        <source>Actuator system wait for positioned</source>
        <translation>Stellsystem auf Positionierung warten</translation>
    </message>
    <message>
        <source>Actuator system no real feedbacks</source>
        <translation>Stellsystem ohne echte Rückmeldungen</translation>
    </message>
    <message>
        <source>Actuator system no real status</source>
        <translation>Stellsystem ohne echten Status</translation>
    </message>
    <message>
        <source>Setpoints</source>
        <translation>Sollwerte</translation>
    </message>
    <message>
        <source>Real setpoints</source>
        <translation>Echte Sollwerte</translation>
    </message>
    <message>
        <source>Real feedbacks</source>
        <translation>Echte Rückmeldungen</translation>
    </message>
    <message>
        <source>Feedbacks</source>
        <translation>Rückmeldungen</translation>
    </message>
    <message>
        <source>CD control optimization &amp;mode:</source>
        <translation>CD-Regelung Optimierungs&amp;modus:</translation>
    </message>
    <message>
        <source>No optimization mode</source>
        <translation>Keine Optimierung</translation>
    </message>
    <message>
        <source>Average optimization</source>
        <translation>Mittelwert-Optimierung</translation>
    </message>
    <message>
        <source>Minimum optimization</source>
        <translation>Minimum-Optimierung</translation>
    </message>
    <message>
        <source>Maximum optimization</source>
        <translation>Maximum-Optimierung</translation>
    </message>
    <message>
        <source>CD &amp;control absolute-relative smoothing:</source>
        <translation>CD-&amp;Regelung absolut-relative Glättung:</translation>
    </message>
    <message>
        <source>CD control actuator &amp;smoothing factor:</source>
        <translation>CD-Regelung Stellglied-&amp;Glättungsfaktor:</translation>
    </message>
    <message>
        <source>CD control &amp;frequency splitting factor:</source>
        <translation>CD-Regelung &amp;Frequenzaufteilungsfaktor:</translation>
    </message>
    <message>
        <source>Profile filter &amp;parameter (&lt; 1 exp. filter):</source>
        <translation>Profilfilter-&amp;Parameter (&lt; 1 exp. Filter):</translation>
    </message>
    <message>
        <source>Filter adaption parameter (0 disables):</source>
        <translation>Filter-Adaptionsparameter (0 aus):</translation>
    </message>
    <message>
        <source>Filter &amp;depth switching 2-sigma limit:</source>
        <translation>Filter&amp;tiefe Umschaltgrenze 2-Sigma:</translation>
    </message>
    <message>
        <source>CD control &amp;averaging mode:</source>
        <translation>CD-Regelung &amp;Mittelungsmodus:</translation>
    </message>
    <message>
        <source>No averaging</source>
        <translation>Keine Mittelung</translation>
    </message>
    <message>
        <source>Fixed averaging</source>
        <translation>Feste Mittelung</translation>
    </message>
    <message>
        <source>Minimized averaging</source>
        <translation>Minimierte Mittelung</translation>
    </message>
    <message>
        <source>Maximized averaging</source>
        <translation>Maximierte Mittelung</translation>
    </message>
    <message>
        <source>CD control averaging ma&amp;ximum:</source>
        <translation>CD-Regelung Mittelung Ma&amp;ximum:</translation>
    </message>
    <message>
        <source>CD control averaging m&amp;inimum:</source>
        <translation>CD-Regelung Mittelung M&amp;inimum:</translation>
    </message>
    <message>
        <source>CD control averaging &amp;delta max.:</source>
        <translation>CD-Regelung Mittelung &amp;Delta max.:</translation>
    </message>
    <message>
        <source>CD control a&amp;veraging filter depth:</source>
        <translation>CD-Regelung Mittelungs&amp;filtertiefe:</translation>
    </message>
    <message>
        <source>Optimization Frequencies</source>
        <translation>Optimierungsfrequenzen</translation>
    </message>
    <message>
        <source>Remaining delay [s]:</source>
        <translation>Restverzögerung [s]:</translation>
    </message>
    <message>
        <source>&amp;Enable automatic adaption:</source>
        <translation>Automatische Adaption &amp;einschalten:</translation>
    </message>
    <message>
        <source>Sensor delta filtering width [actuators]:</source>
        <translation>Filterbreite Sensordelta [Stellglieder]:</translation>
    </message>
    <message>
        <source>Auto-scale Y:</source>
        <translation>Y automatisch skalieren:</translation>
    </message>
    <message>
        <source>QCS Databoxes</source>
        <translation>QCS-Datenboxen</translation>
    </message>
    <message>
        <source>CD Model / Sensor Delta</source>
        <translation>CD Modell- / Sensordelta</translation>
    </message>
    <message>
        <source>Correlation filtering [actuators]:</source>
        <translation>Korrelationsfilterung [Stellglieder]:</translation>
    </message>
    <message>
        <source>Weighting no edges:</source>
        <translation>Gewichtung ohne Ränder:</translation>
    </message>
    <message>
        <source>Weighting limit [%]:</source>
        <translation>Gewichtungsgrenze [%]:</translation>
    </message>
    <message>
        <source>CD Model / Sensor Delta Filtered</source>
        <translation>CD Modell- / Sensordelta gefiltert</translation>
    </message>
    <message>
        <source>Grid:</source>
        <translation>Gitter:</translation>
    </message>
    <message>
        <source>Spline:</source>
        <translation>Spline:</translation>
    </message>
    <message>
        <source>Contour:</source>
        <translation>Kontur:</translation>
    </message>
    <message>
        <source>Auto-scale Z:</source>
        <translation>Z automatisch skalieren:</translation>
    </message>
    <message>
        <source>1/10th fraction of correlation range [xy]</source>
        <translation>1/10 des Korrelationsbereichs [xy]</translation>
    </message>
    <message>
        <source>Correlation Map</source>
        <translation>Korrelationskarte</translation>
    </message>
    <message>
        <source>  Correlation model:</source>
        <translation>  Korrelationsmodell:</translation>
    </message>
    <message>
        <source>0 = Pearson's</source>
        <translation>0 = Pearson</translation>
    </message>
    <message>
        <source>1 = Xoru difference</source>
        <translation>1 = Xoru-Differenz</translation>
    </message>
    <message>
        <source>2 = Xoru difference ^ 2</source>
        <translation>2 = Xoru-Differenz ^ 2</translation>
    </message>
    <message>
        <source>Max:</source>
        <translation>Max:</translation>
    </message>
    <message>
        <source>Correlation range [± actuators]:</source>
        <translation>Korrelationsbereich [± Stellglieder]:</translation>
    </message>
    <message>
        <source>Accepted range [%]:</source>
        <translation>Akzeptierter Bereich [%]:</translation>
    </message>
    <message>
        <source>Coefficient minimum [%]:</source>
        <translation>Koeffizient Minimum [%]:</translation>
    </message>
    <message>
        <source>Filtering depth:</source>
        <translation>Filtertiefe:</translation>
    </message>
    <message>
        <source>Clear trends</source>
        <translation>Trends löschen</translation>
    </message>
    <message>
        <source>#</source>
        <translation>#</translation>
    </message>
    <message>
        <source>Time stamp</source>
        <translation>Zeitstempel</translation>
    </message>
    <message>
        <source>Coefficient</source>
        <translation>Koeffizient</translation>
    </message>
    <message>
        <source>Lower dbx raw</source>
        <translation>Untere Dbx roh</translation>
    </message>
    <message>
        <source>Upper dbx raw</source>
        <translation>Obere Dbx roh</translation>
    </message>
    <message>
        <source>Gain raw</source>
        <translation>Verstärkung roh</translation>
    </message>
    <message>
        <source>Gain</source>
        <translation>Verstärkung</translation>
    </message>
    <message>
        <source>Coeff</source>
        <translation>Koeff</translation>
    </message>
    <message>
        <source>Upper</source>
        <translation>Oben</translation>
    </message>
    <message>
        <source>Lower</source>
        <translation>Unten</translation>
    </message>
    <message>
        <source>Actuator Zone (x10)</source>
        <translation>Stellzone (x10)</translation>
    </message>
    <message>
        <source>Slice Lip Geometry</source>
        <translation>Blendengeometrie</translation>
    </message>
    <message>
        <source>Actuator Zone</source>
        <translation>Stellzone</translation>
    </message>
    <message>
        <source>Slice Lip Bending</source>
        <translation>Blendenbiegung</translation>
    </message>
</context>
</TS>
