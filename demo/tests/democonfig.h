#ifndef JORV_DEMOCONFIG_H
#define JORV_DEMOCONFIG_H

// The demo's host configuration as demo.sh writes it, for the tests that start its daemon.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace demotest {

inline QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

// Writes the demo's jorv3.1.ini from demoDir into folder with the Tasowheel line's and the
// peer link's ports; false when the demo's file does not read or the new one cannot be written.
inline bool writeDemoIni(const QString &demoDir, const QString &folder, quint16 linePort, quint16 peerPort)
{
    QString ini = readFile(demoDir + QStringLiteral("/jorv3.1.ini"));
    if (ini.isEmpty())
        return false;
    ini.replace(QStringLiteral("@TASOWHEEL_PORT@"), QString::number(linePort));
    ini.replace(QStringLiteral("@PEER_PORT@"), QString::number(peerPort));
    QFile out(QDir(folder).filePath(QStringLiteral("jorv3.1.ini")));
    return out.open(QIODevice::WriteOnly) && out.write(ini.toUtf8()) == ini.toUtf8().size();
}

} // namespace demotest

#endif // JORV_DEMOCONFIG_H
