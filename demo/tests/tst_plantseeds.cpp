// The plant's seeds hold only values their instances accept: every loop seeded and loaded in
// this process (the devices' ports lead nowhere), and no instance refuses or replaces a
// seeded setting while it starts.

#include "plantconfig.h"
#include "plantrun.h"

#include <jorvtestsupport/logcapture.h>

#include <QtTest/QtTest>

class tst_PlantSeeds : public QObject
{
    Q_OBJECT

private slots:
    void everySeedIsAccepted()
    {
        QList<jvl::demo::PlantLoop> loops;
        QString why;
        QVERIFY2(jvl::demo::ReadPlantLoops(planttest::plantFolder(), &loops, &why), qPrintable(why));
        QHash<QString, quint16> ports;
        for (const jvl::demo::PlantLoop &loop : loops) {
            for (const auto &simulator : loop.simulators)
                ports.insert(loop.portKey(simulator), hosttest::freePort());
        }
        QTemporaryDir home;
        planttest::PlantRun plant(home.path());
        QVERIFY2(plant.configure(QStringLiteral("all"), ports, &why), qPrintable(why));

        jvl::test::LogCapture log;
        plant.loadHere();
        // The kit's lines for a setting out of its range and for a refused write.
        const QStringList refusals = log.matching(QStringLiteral("out of range")) + log.matching(QStringLiteral("refused"));
        QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(QLatin1Char('\n'))));
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantSeeds)
#include "tst_plantseeds.moc"
