/*
 * Compares what the command line and the ini file ask for with what is usable, and logs a warning
 * for each mismatch. CheckHostConfiguration looks at the "-c" path first, then at the ini file,
 * and at the plug-in list only if that file passed. The helpers only return a reason text, where
 * empty means nothing is wrong.
 */
#include "hostconfigcheck.h"

#include "hostlog.h"
#include "hostoptions.h"

#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

namespace jvl {

namespace {

void warn(const QString &text)
{
    qCWarning(lcHost) << "jorv3:" << text;
}

// The path as SetConfigurePath keeps it: without a trailing separator.
QString storedForm(QString path)
{
    // The size test keeps a lone "/" whole; "/etc/jorv/" becomes "/etc/jorv".
    if (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}

QString whyUnusable(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        return QStringLiteral("it is a file");
    // absolutePath() is the parent only when the path has no trailing separator, which is why the
    // caller passes it through storedForm first.
    if (!info.exists() && !QFileInfo(info.absolutePath()).isDir())
        return QStringLiteral("its parent folder does not exist");
    return QStringLiteral("it cannot be created or entered");
}

// Empty when the file is missing (a first start) or a usable ini file.
QString whyIniUnusable(const QString &iniFile)
{
    const QFileInfo info(iniFile);
    // With no reason returned here, the caller goes on, finds no groups in the missing file and
    // warns about the plug-in list instead.
    if (!info.exists())
        return QString();
    if (info.isDir())
        return QStringLiteral("it is a directory");
    QFile file(iniFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    // An ini file is text: a NUL byte means something else was put in its place.
    if (file.read(1 << 20).contains('\0'))
        return QStringLiteral("it is not a text file");
    QSettings settings(iniFile, QSettings::IniFormat);
    ReadIniAsUtf8(settings);
    // QSettings reports a malformed file only through its status, so it has to be asked for.
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("it is not in ini format");
    return QString();
}

} // namespace

void CheckHostConfiguration(const HostOptions &options, const QString &configurationPath,
                            const QString &iniFile)
{
    if (!options.configurationPaths.isEmpty()) {
        const QString asked = storedForm(options.configurationPaths.last());
        // Compared as directories, not as strings, so a relative and an absolute spelling of one
        // folder raise no warning. Only the last "-c" path is checked.
        if (!asked.isEmpty() && QDir(asked) != QDir(configurationPath))
            warn(QStringLiteral("configuration path '%1' is not usable (%2); using '%3' instead")
                     .arg(asked, whyUnusable(asked), configurationPath));
    }

    const QString why = whyIniUnusable(iniFile);
    if (!why.isEmpty()) {
        warn(QStringLiteral("ini file '%1' is not usable (%2); running with default settings and "
                            "no plug-in list")
                 .arg(iniFile, why));
        return;
    }
    QSettings settings(iniFile, QSettings::IniFormat);
    ReadIniAsUtf8(settings);
    if (!settings.childGroups().contains(options.pluginListName))
        warn(QStringLiteral("plug-in list [%1] is not in '%2'; no plug-in of a list is loaded")
                 .arg(options.pluginListName, iniFile));
}

} // namespace jvl
