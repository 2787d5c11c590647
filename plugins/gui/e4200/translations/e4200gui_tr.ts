<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>E4200Widget</name>
    <message>
        <source>Jorv MOXA E4200 Configuration - </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e4200gui/e4200gui.html#E4200GeneralSettings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator system t&amp;ype:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>slice lip actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>waterspray actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dilution actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>steam blow box actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vovadidaz actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>analog electric IR actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>generic MOXA E4200 I/O</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of actuator &amp;zones:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of actuator &amp;planes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Number of MOXA E4200 &amp;racks:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System fast poll &amp;cycle time [ms]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System slow cycle / break delay [ms]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line frequency [Hz] / make delay [ms]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP link socket &amp;timeout [ms]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP link &amp;service port (ModBus)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TCP link &amp;IP address(es) / host name(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Info/Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e4200gui/e4200gui.html#E4200StatusInformation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP-address(es)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rack #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rack E4200 status  I/O  last error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rack status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>number of modules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information about the actuator system and the driver software</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information about all modules of all racks in use for this actuator</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e4200gui/e4200gui.html#E4200ActuatorAddresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator addresses (rack:slot:channel):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>zone #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>plane #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator phases (L1-L2-L3):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>phase #</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status/Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e4200gui/e4200gui.html#E4200ZoneStatusDisable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feedbacks status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setpoints status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Zone disable:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e4200gui/e4200gui.html#E4200ActuatorSetpoints</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator setpoints:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>position [%]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feedbacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>e4200gui/e4200gui.html#E4200ActuatorFeedbacks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator feedbacks:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SP raw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator setpoints raw:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>position [%,EU]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FB raw</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actuator feedbacks raw:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
