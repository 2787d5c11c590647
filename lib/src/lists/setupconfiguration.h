#ifndef JORV_SETUPCONFIGURATION_H
#define JORV_SETUPCONFIGURATION_H

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/plugina.h>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

// A plug-in list in the host's ini file (GetConfigureAppIni): one group per list with an
// array "plugins" whose elements hold "name", "instance" and "arguments". Entries are
// kept under the key instance + "." + name, in key order, which is the order hosts load
// them in. AddPlugin and RemovePlugin write the whole list at once. Used from one thread;
// two objects on one group overwrite each other (last writer wins). A value type.
class JORV3LIB_EXPORT SetupConfiguration
{
public:
    // Most entries read from one list: the element count comes from the file, and a
    // damaged count must not keep a host reading for minutes.
    static constexpr int MaxEntries = 10000;

    explicit SetupConfiguration(QString group = QStringLiteral("StandardPlugins"));

    // Makes the group current and adds its entries to those held (not emptied first).
    // A list that claims more than MaxEntries elements is read up to there, with a warning;
    // a negative or unreadable count reads nothing, and an element without a plug-in file or
    // with an empty instance id is skipped, each with a warning. An element without an
    // instance id loads under the id "null". An element that repeats the instance id and
    // plug-in of an earlier one of the list is skipped with a warning: the first is loaded.
    bool LoadNewCloudInstance(QString group);
    // False, with nothing written, when the key exists.
    bool AddPlugin(QString instance, QString file, QStringList arguments);
    // False, with nothing written, when the key is absent.
    bool RemovePlugin(QString instance, QString file);
    bool RemovePlugin(QString key);
    // Writes every entry into that group; the current group stays.
    bool SaveToDifferentCloudInstance(QString group);
    // Makes the group current without reading or writing.
    bool ChangeCloudInstance(QString group);
    void clear();       // nothing written
    void clearSave();   // writes an empty list into the current group

    QStringList instanceNames() const;
    QList<PluginA> pluginList() const;

    QString group() const { return m_group; }

private:
    void writeList(const QString &group) const;
    static QString relativeToProgram(const QString &file);

    QString m_group;
    QMap<QString, PluginA> m_entries;
};

} // namespace jvl

#endif // JORV_SETUPCONFIGURATION_H
