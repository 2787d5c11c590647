#ifndef JVL_DE485_TESTLOAD_H
#define JVL_DE485_TESTLOAD_H

// The start of every DE instance test against the simulator: the instance's database seeded
// with one link per simulator port and the test's settings before its first start, then the
// plug-in loaded through the real loader.

#include "desimulator.h"

#include <jorvtestsupport/actuatortestfixture.h>

#include <jorvlib/instanceseed.h>

#include <QtCore/QPair>
#include <QtCore/QVector>

namespace jvl {
namespace test {

using DeSettings = QVector<QPair<QString, JorvVArray>>;

inline LoadedPlugin LoadDeInstance(ActuatorTestFixture &fixture, const QString &name, const DeSimulator &sim,
                                   const QStringList &arguments, const DeSettings &settings)
{
    const QString file = fixture.databaseFile(name, QStringLiteral("de485tcpip"));
    JorvVArray links;
    for (int i = 0; i < sim.portCount(); ++i)
        links.append(QStringLiteral("127.0.0.1:%1").arg(sim.port(i)));
    bool seeded = vtype3::SeedTagValues(file, QStringLiteral(".Link.Settings"), links, true);
    for (const auto &setting : settings)
        seeded = seeded && vtype3::SeedTagValues(file, setting.first, setting.second);
    if (!seeded)
        return LoadedPlugin();
    return fixture.load(name, QStringLiteral("jorv3de485tcpip"), arguments);
}

} // namespace test
} // namespace jvl

#endif // JVL_DE485_TESTLOAD_H
