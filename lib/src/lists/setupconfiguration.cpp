#include <jorvlib/setupconfiguration.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/settings/jorvsettings.h>
#include <jorvlib/liblogging.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtCore/QSettings>

#include <algorithm>

namespace jvl {

namespace {

const QString keyPlugins = QStringLiteral("plugins");
const QString keyName = QStringLiteral("name");
const QString keyInstance = QStringLiteral("instance");
const QString keyArguments = QStringLiteral("arguments");
// Skipped elements named one by one; a damaged count can make thousands, summed up after.
constexpr int kSkipsNamed = 10;

QString entryKey(const QString &instance, const QString &file)
{
    return instance + QLatin1Char('.') + file;
}

// The first control character of a text, as "U+hhhh"; empty when it has none.
QString controlCharacter(const QString &text)
{
    const auto c = std::find_if(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
    return c == text.end() ? QString() : QStringLiteral("U+%1").arg(c->unicode(), 4, 16, QLatin1Char('0'));
}

// Why an element read from the file cannot be loaded; empty when it can. An element without
// a plug-in file (a damaged file, a misspelt key) names nothing to load.
QString entryFault(const PluginA &entry)
{
    if (entry.name.isEmpty())
        return QStringLiteral("no plug-in file");
    if (entry.instance.isEmpty())
        return QStringLiteral("an empty instance id");
    if (!controlCharacter(entry.name).isEmpty())
        return QStringLiteral("a control character (%1) in its file name").arg(controlCharacter(entry.name));
    if (!controlCharacter(entry.instance).isEmpty())
        return QStringLiteral("a control character (%1) in its instance id").arg(controlCharacter(entry.instance));
    return QString();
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
    ReadIniAsUtf8(settings);
    settings.beginGroup(group);
    const QString where = QStringLiteral("plug-in list [%1] of %2").arg(LogSafeText(group), GetConfigureAppIni());
    const QVariant size = settings.value(keyPlugins + QStringLiteral("/size"));
    int n = settings.beginReadArray(keyPlugins);
    bool counted = false;
    size.toInt(&counted);
    if (size.isValid() && (!counted || n < 0)) {
        qCWarning(lcLists).noquote() << QStringLiteral("SetupConfiguration: *** %1 has the entry count '%2'; "
                                                       "no entry is read")
                                            .arg(where, LogSafeText(size.toString()));
        n = 0;
    }
    if (n > MaxEntries) {
        qCWarning(lcLists).noquote()
            << QStringLiteral("SetupConfiguration: *** %1 claims %2 entries; only the first %3 are read")
                   .arg(where, QString::number(n), QString::number(MaxEntries));
        n = MaxEntries;
    }
    int skipped = 0;
    QSet<QString> read;
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        PluginA entry;
        entry.name = settings.value(keyName).toString();
        entry.instance = settings.value(keyInstance, QStringLiteral("null")).toString();
        const QString fault = entryFault(entry);
        if (!fault.isEmpty()) {
            if (++skipped <= kSkipsNamed) {
                qCWarning(lcLists).noquote()
                    << QStringLiteral("SetupConfiguration: *** element %1 of %2 has %3; skipped")
                           .arg(QString::number(i + 1), where, fault);
            }
            continue;
        }
        entry.arguments = settings.value(keyArguments, QStringList()).toStringList();
        const QString key = entryKey(entry.instance, entry.name);
        // Entries are held by instance and plug-in: a second one would replace the first.
        if (read.contains(key)) {
            qCWarning(lcLists).noquote()
                << QStringLiteral("SetupConfiguration: *** element %1 of %2 repeats instance <%3> of plug-in %4; "
                                  "only the first is loaded")
                       .arg(QString::number(i + 1), where, LogSafeText(entry.instance), LogSafeText(entry.name));
            continue;
        }
        read.insert(key);
        m_entries.insert(key, entry);
    }
    settings.endArray();
    settings.endGroup();
    if (skipped > kSkipsNamed) {
        qCWarning(lcLists).noquote()
            << QStringLiteral("SetupConfiguration: *** %1 elements of %2 skipped in all").arg(QString::number(skipped), where);
    }
    if (settings.status() == QSettings::FormatError) {
        qCWarning(lcLists).noquote()
            << QStringLiteral("SetupConfiguration: *** %1 has a syntax error; the list read may be incomplete")
                   .arg(GetConfigureAppIni());
    }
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
    ReadIniAsUtf8(settings);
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
