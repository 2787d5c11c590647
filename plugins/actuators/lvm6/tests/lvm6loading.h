#ifndef JVL_TEST_LVM6LOADING_H
#define JVL_TEST_LVM6LOADING_H

// How the LVM-6 tests start an instance on loopback boxes: the zone count and the further
// settings stored, one start (the per-box tags take their defaults whenever their record is
// new), the boxes' addresses and the settings stored again, a key file the instance may read,
// then the real start. The settings are in place for the first start already, as a plant's
// seed puts them: a first start in simulation, the default, would store simulated set-points.

#include <jorvtestsupport/actuatortestfixture.h>

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtTest/QtTest>

namespace jvl {
namespace test {

inline const QByteArray &Lvm6KeyHex()
{
    static const QByteArray key("2b7e151628aed2a6abf7158809cf4f3c");
    return key;
}

// The instance started again on what its database holds, once LoadLvm6OnBoxes wrote its key
// file.
inline LoadedPlugin LoadLvm6Again(ActuatorTestFixture &fixture, const QString &name, const QStringList &arguments = {})
{
    const QString keyPath = fixture.storagePath() + QStringLiteral("/acb6.key");
    return fixture.load(name, "jorv3voithlvm6",
                        QStringList{name + QStringLiteral(".VoithLVM6.Link.AesKeyFile=") + keyPath} + arguments);
}

// Empty when a step failed.
inline LoadedPlugin LoadLvm6OnBoxes(ActuatorTestFixture &fixture, const QString &name, int zones,
                                    const QList<quint16> &ports, const QStringList &arguments = {},
                                    const QList<QPair<QString, JorvVArray>> &stored = {})
{
    const char plugin[] = "jorv3voithlvm6";
    const QString p = name + QStringLiteral(".VoithLVM6");
    if (!fixture.seedTag(p, "voithlvm6", ".Setup.NbrZones", JorvVArray{zones}))
        return {};
    for (const auto &s : stored) {
        if (!fixture.seedTag(p, "voithlvm6", s.first, s.second))
            return {};
    }
    {
        auto first = fixture.load(name, plugin, {});
        if (!QTest::qWaitFor([&] { return ActuatorTestFixture::published(p + ".AlarmData"); }))
            return {};
    }
    JorvVArray links;
    for (quint16 port : ports)
        links.append(QStringLiteral("127.0.0.1:%1").arg(port));
    if (!fixture.seedTag(p, "voithlvm6", ".Link.Settings", links))
        return {};
    for (const auto &s : stored) {
        if (!fixture.seedTag(p, "voithlvm6", s.first, s.second))
            return {};
    }
    const QString keyPath = fixture.storagePath() + QStringLiteral("/acb6.key");
    QFile key(keyPath);
    if (!key.open(QIODevice::WriteOnly | QIODevice::Truncate) || !key.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return {};
    key.write(Lvm6KeyHex() + '\n');
    key.close();
    return LoadLvm6Again(fixture, name, arguments);
}

} // namespace test
} // namespace jvl

#endif // JVL_TEST_LVM6LOADING_H
