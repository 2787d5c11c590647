<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>LeicaDistoWidget</name>
    <message>
        <source>jorv-leicadistogui</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto link &amp;device:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto D3a BT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto D330i</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto D8</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto link &amp;timeout:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto command:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto link &amp;settings:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Leica Disto sensor t&amp;ype:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
