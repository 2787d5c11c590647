<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>MainJorvWindow</name>
    <message>
        <source>Plugin Manager</source>
        <translation>Tilläggshanterare</translation>
    </message>
</context>
</TS>
