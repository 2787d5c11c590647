#include <jorvlib/setupconfiguration.h>

#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/liblogging.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QSettings>

namespace jvl {

namespace {

const QString keyPlugins = QStringLiteral("plugins");
const QString keyName = QStringLiteral("name");
const QString keyInstance = QStringLiteral("instance");
const QString keyArguments = QStringLiteral("arguments");

QString entryKey(const QString &instance, const QString &file)
{
    return instance + QLatin1Char('.') + file;
}

} // namespace

SetupConfiguration::SetupConfiguration(QString group)
    : m_group(group)
{
    LoadNewCloudInstance(group);
}

bool SetupConfiguration::LoadNewCloudInstance(QString group)
{
    m_group = group;
    QSettings settings(GetConfigureAppIni(), QSettings::IniFormat);
    settings.beginGroup(group);
    int n = settings.beginReadArray(keyPlugins);
    if (n > MaxEntries) {
        qCWarning(lcLists).noquote()
            << QStringLiteral("SetupConfiguration: *** plug-in list [%1] of %2 claims %3 entries; "
                              "only the first %4 are read")
                   .arg(group, GetConfigureAppIni()).arg(n).arg(MaxEntries);
        n = MaxEntries;
    }
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        PluginA entry;
        entry.name = settings.value(keyName, QStringLiteral("null")).toString();
        entry.instance = settings.value(keyInstance, QStringLiteral("null")).toString();
        entry.arguments = settings.value(keyArguments, QStringList()).toStringList();
        m_entries.insert(entryKey(entry.instance, entry.name), entry);
    }
    settings.endArray();
    settings.endGroup();
    return true;
}

QString SetupConfiguration::relativeToProgram(const QString &file)
{
    const QString relative = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(file);
    return relative.size() < file.size() ? relative : file;
}

bool SetupConfiguration::AddPlugin(QString instance, QString file, QStringList arguments)
{
    const QString name = relativeToProgram(file);
    const QString key = entryKey(instance, name);
    if (m_entries.contains(key))
        return false;
    m_entries.insert(key, PluginA{name, instance, arguments});
    writeList(m_group);
    return true;
}

bool SetupConfiguration::RemovePlugin(QString instance, QString file)
{
    return RemovePlugin(entryKey(instance, relativeToProgram(file)));
}

bool SetupConfiguration::RemovePlugin(QString key)
{
    if (m_entries.remove(key) == 0)
        return false;
    writeList(m_group);
    return true;
}

bool SetupConfiguration::SaveToDifferentCloudInstance(QString group)
{
    writeList(group);
    return true;
}

bool SetupConfiguration::ChangeCloudInstance(QString group)
{
    m_group = group;
    return true;
}

void SetupConfiguration::clear()
{
    m_entries.clear();
}

void SetupConfiguration::clearSave()
{
    m_entries.clear();
    writeList(m_group);
}

QStringList SetupConfiguration::instanceNames() const
{
    return m_entries.keys();
}

QList<PluginA> SetupConfiguration::pluginList() const
{
    return m_entries.values();
}

void SetupConfiguration::writeList(const QString &group) const
{
    QSettings settings(GetConfigureAppIni(), QSettings::IniFormat);
    settings.beginGroup(group);
    // Elements of a longer earlier list would otherwise stay in the file past the count.
    settings.remove(keyPlugins);
    settings.beginWriteArray(keyPlugins, m_entries.size());
    int i = 0;
    for (const PluginA &entry : m_entries) {
        settings.setArrayIndex(i++);
        settings.setValue(keyName, entry.name);
        settings.setValue(keyInstance, entry.instance);
        settings.setValue(keyArguments, entry.arguments);
    }
    settings.endArray();
    settings.endGroup();
    settings.sync();
}

} // namespace jvl
