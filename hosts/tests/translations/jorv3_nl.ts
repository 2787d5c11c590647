<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>MainJorvWindow</name>
    <message>
        <source>Plugin Manager</source>
        <translation>Pluginbeheer</translation>
    </message>
</context>
</TS>
