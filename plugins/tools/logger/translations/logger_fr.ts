<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>LoggerWidget</name>
    <message>
        <source>jorv-logger</source>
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
        <source>Subscription list:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel subscription(s):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancel selected subscription(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>...</source>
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
        <source>Used / maximum number of logging entries:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>/</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;set maximum number of logging entries, this value will be saved in &apos;jorv3.ini&apos; as &apos;loggingEntriesMax=1000&apos;, 100000 is a good default, 0 disables this feature, so some day in the future jorv3 will crash !!!&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear all logging entries:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>clear all logging entries (!!!)</source>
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
    <name>jvl::Logger</name>
    <message>
        <source>General logger</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
