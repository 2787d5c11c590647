<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>MainJorvWindow</name>
    <message>
        <source>Plugin Manager</source>
        <translation>Insticksprogramhanterare</translation>
    </message>
    <message>
        <source>html docs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steps back one page within the plugin help history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Navigation of Plugin Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Steps forward one page within the plugin help history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loads the main Jorv  help page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reloads the current plugin help page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prints the current plugin help page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> &lt;index.html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>logging</source>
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
        <source>verbose level:</source>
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
    <message>
        <source>...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>plugins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin Unique ID:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin Instance:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin Parameters:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unload selected plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin Description:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin File Path:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Files</source>
        <translation>&amp;Arkiv</translation>
    </message>
    <message>
        <source>L&amp;anguage</source>
        <translation>S&amp;pråk</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hjälp</translation>
    </message>
    <message>
        <source>&amp;Load Plugin</source>
        <translation>&amp;Ladda insticksprogram</translation>
    </message>
    <message>
        <source>&amp;Unload Plugin</source>
        <translation>&amp;Ta bort insticksprogram</translation>
    </message>
    <message>
        <source>&amp;Save Plugin List</source>
        <translation>&amp;Spara insticksprogramlista</translation>
    </message>
    <message>
        <source>&amp;Properties</source>
        <translation>&amp;Egenskaper</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Avsluta</translation>
    </message>
    <message>
        <source>&amp;Plugin Manager Help</source>
        <translation>&amp;Hjälp för insticksprogramhanteraren</translation>
    </message>
    <message>
        <source>Jorv Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Print Help Page</source>
        <translation>Skriv &amp;ut hjälpsidan</translation>
    </message>
    <message>
        <source>&amp;Language How-to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;OPC-DA Server How-to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;About Plugin Manager</source>
        <translation>&amp;Om insticksprogramhanteraren</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>S&amp;täng</translation>
    </message>
</context>
<context>
    <name>PluginParameters</name>
    <message>
        <source>Plugin Parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Instance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unique Instance Name, this must be filled out!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Parmeter for Plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the parameter for the plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Parameter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files (*.db)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Parameter File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>jvl::AboutBox</name>
    <message>
        <source>The Jorv3 platform provides a reliable high
performance plugin based design for industrial
control and communication applications.

This program is provided as is, without warranty
of any kind, express or implied, including the
warranties of merchantability and fitness for a
particular purpose. The whole risk of its use lies
with the user.

jorv3 CD control platform, Jorv3: 3.1.2-4068-1818
Qt %1 (%2, %3 bit) + openssl-%4
jorv3core-%5 + jorv3lib-%6 +
jorv3qwt-%7 + jorv3widgets-%8
SVN jorv3, Build %9 of %10
SVN jorv3core, Build %11 of %12
Jorv3 uptime %13 since %14 %15</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>jvl::JorvMainWindow</name>
    <message>
        <source>Jorv3 - Cross Direction Control Platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>loading jorv3 plugins...</source>
        <translation>laddar jorv3-insticksprogram...</translation>
    </message>
    <message>
        <source>Jorv3 Main Window System Started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv3 Main Restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv3 Main Cloud Instance Created</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>loading %1 jorv3 multipeer plugins:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Peer Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>loading %1 regular jorv3 plugins..</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jorv3 Plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File access to plugin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read plugin file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin Loader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plugin Instance:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The instance id &apos;%1&apos; cannot be used: it must not be empty nor hold a path separator, &apos;..&apos; or a control character.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Plugin Instance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter Database Path</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unloading jorv3 plugins...</source>
        <translation>tar bort jorv3-insticksprogram...</translation>
    </message>
    <message>
        <source>operation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read help file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read jorv help file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

	Jorv3 html help URL doesn&apos;t exist, e.g. plugin wasn&apos;t loaded before:

	</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read file %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Jorv3 - Cross Direction Control Platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print Help Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a printer or a file to print to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot print to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help page sent to printer %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help page printed to %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
