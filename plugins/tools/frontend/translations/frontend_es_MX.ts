<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_MX">
<context>
    <name>FrontEndWidget</name>
    <message>
        <source>frontend tag browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subscribe pattern:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>matching count: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ignore case:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;allowed are the following extended wildcard matching characters:&lt;/p&gt;&lt;p&gt;&lt;br/&gt;* to allow matching of any character(s) at that position&lt;/p&gt;&lt;p&gt;? to allow matching of just one character at that position&lt;/p&gt;&lt;p&gt;[..] to allow a set of characters matching at that position&lt;/p&gt;&lt;p&gt;^ to force matching at beginning of pattern&lt;/p&gt;&lt;p&gt;$ to force matching at end of pattern&lt;/p&gt;&lt;p&gt;furthermore case sensitivity can be selected via checkbox &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Publication list:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Subscription:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Close
Subcription</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Profile</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>.NotYetAssigned</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Publication list:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Publication selected:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Properties:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin Id:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Entry Id:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Type:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Columns:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rows:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Global:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update source:</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PublicationList</name>
    <message>
        <source>global</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>local</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>jvl::FrontEnd</name>
    <message>
        <source>General FrontEnd Browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FrontEnd child thread %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FrontEnd Main Thread %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>jvl::FrontEndWidget</name>
    <message>
        <source>gone...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
