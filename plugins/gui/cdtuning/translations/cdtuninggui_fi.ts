<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi">
<context>
    <name>CdTuningWidget</name>
    <message>
        <source>jorv-CD-tuning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - General Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Grade general model:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine web &amp;length [m,EU]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine reel &amp;speed [m/min]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current &amp;grade code:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current grade &amp;index:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of grade entries:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD actuator t&amp;ype:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>moisture steam box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>moisture water spray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>moisture electrical IR</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>moisture gas heating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>weight slice-lip head box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>weight dilution head box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>caliper induction heating</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>caliper air blow box</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>caliper hydraulic roll</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>coat weight slice-lip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>thermal die bolts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD control &amp;mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>static CD control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>integrating CD control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>manual CD control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dynamic CD control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of actuator zones:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of QCS databoxes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Target profile mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>disable target profiles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>enable target profiles</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>enable target, but no buttons</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine trim display mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no display of trim info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>display edge trim offsets</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>display total trim width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine transport delay [s]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD control counter:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD control adaptive gain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD control heartbeat:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator link heartbeat:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner / QCS link heartbeat:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of CD controls in system:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Index of this CD control in system:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sync timeout of this CD control [s]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD controls ready status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flushing cycle time [s]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flushing group size [2..10]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flushing number of loops [0..1000]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flushing direction inverted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flushing step count:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flushing loop count:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator flushing operation start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator breaker &amp;tripped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD-Control verbose level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator system &amp;retracted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grades</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Grade Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current grade c&amp;ode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;General model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Response model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Mapping model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Current grade / model index:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size of grade / model tables:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grade code + models tables</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grade #0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grade code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Response model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapping model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General model  table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model #0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine web length [m,EU]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine reel speed [m/min]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Response model  table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator relative gain</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator gain reference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator response width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapping model  table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower zone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower dbx</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper zone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper dbx</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Map. model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Track. mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Response</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Response Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Grade response model:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator relative &amp;gain:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator response &amp;width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Physical &amp;actuator width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Physical &amp;databox width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width of &amp;edge actuator(s) [%]:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Number of edge actuators per side:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mapping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Mapping Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Grade mapping model:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD mapping model:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>linear</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>polynome</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>linear+^2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>linear+^3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bump test:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Databox #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Lower side:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Upper side:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Initialize all (!!!)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calculate &amp;mapping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Total width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[mm,EU]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Machine:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Calculated:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edge tracking mode:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no edge tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edge width tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edge height tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edge ratio tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edge databox tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>edge offset tracking</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shrinkage settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lower edge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upper edge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sheet edge &amp;height:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sheet edge &amp;width:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sheet edge &amp;offset:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shrinkage minimum:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shrinkage average:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shrinkage maximum:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Center</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shrinkage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Scanner Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Simulation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Simulation Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Actuator Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Optimization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Optimization Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adaption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Adaption Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model / Sensor Delta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Model / Sensor Correlation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Correlation Numerical Trends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Correlation Graphical Trends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bending</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD Tuning - Bending Display</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
