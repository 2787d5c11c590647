/*
 * Builds the start-up banner texts and the debug file's name; no file is opened here, but naming
 * the file may create the logging folder.
 */
#include "hostbanner.h"

#include <QtCore/QDir>
#include <QtCore/QSysInfo>
#include <QtCore/QtGlobal>

namespace jvl {

QStringList HostBannerTexts(const QString &compilerText)
{
    return {
        QStringLiteral("jorv3 CD control platform, Jorv3 version 3.1.2-4068-1818, built with Qt %1 (%2, %3 bit)")
            .arg(QString::fromLatin1(qVersion()), compilerText)
            .arg(QSysInfo::WordSize),
        QStringLiteral("Libraries: openssl-1.0.2n, jorv3core-3.4.0, jorv3lib-3.1.2, jorv3qwt-6.2.0, jorv3widgets-3.1.2"),
        QStringLiteral("SVN builds: jorv3, build %1 of Mon, 15 Oct 2018 + jorv3core, build %2 of Sun, 14 Oct 2018")
            .arg(4068)
            .arg(1818),
    };
}

QString HostDebugFileName(const QDateTime &start, const QString &startDirectory)
{
    QString name = start.toString(QStringLiteral("yyyy-MM-dd_hh-mm")) + QStringLiteral("_debug.log");
    // mkpath also succeeds when the folder already exists. If it fails, the bare name is returned;
    // starts within the same minute get the same name.
    if (QDir(startDirectory).mkpath(QStringLiteral("logging")))
        name.prepend(QStringLiteral("logging/"));
    return name;
}

} // namespace jvl
