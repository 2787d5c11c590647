// The tuning form bound to a real CD control instance running in simulation, both loaded by
// the real loader into one host: the General and Mapping pages fill from the instance's
// tags, a tuner's choice reaches the instance and comes back, and the two writes that once
// gave the instance non-finite numbers (a mapping calculated on a fresh instance, a relative
// gain of 0) leave everything it publishes finite. The Simulation page follows the simulated
// profile, and a random walk of 0 typed there leaves the instance scanning.
#include "cdtuningfixture.h"

#include <jorvtestsupport/cloudtags.h>
#include <jorvtestsupport/tagrecorder.h>
#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>

#include <cmath>
#include <memory>

namespace cloudtags = jvl::test::cloudtags;

namespace {

// The arrays that the mapping, the response and the control output publish.
const char *const Results[] = {".CdControl.Mapping.Array",   ".Shrinkage.Profile.Array",
                               ".Shrinkage.Profile.Width",   ".Shrinkage.SheetWidth",
                               ".Actuator.Response.Sum",     ".Actuator.Response.Array",
                               ".CdControl.PositionDelta.Array", ".CdControl.ModelDelta.Array",
                               ".CdControl.AdaptiveGain",    ".Actuator.Setpoint.Array"};

// The first tag of Results holding a number that is not finite, with the index.
QString firstNonFinite()
{
    for (const char *suffix : Results) {
        const JorvVArray values = cloudtags::values(QStringLiteral("CD1") + QLatin1String(suffix));
        if (values.isEmpty())
            return QStringLiteral("%1 (empty)").arg(QLatin1String(suffix));
        for (int i = 0; i < values.size(); ++i) {
            if (!std::isfinite(values.at(i).toDouble()))
                return QStringLiteral("%1[%2]").arg(QLatin1String(suffix)).arg(i);
        }
    }
    return QString();
}

bool historyHolds(const QString &text)
{
    for (const QVariant &entry : cloudtags::list(QStringLiteral("CD1.Alarms.History"))) {
        if (entry.toString().contains(text))
            return true;
    }
    return false;
}

// The CD control instance CD1 in simulation and the tuning form bound to it.
struct LiveForm
{
    guitest::GuiPluginInstance cd{QStringLiteral("jorv3cdcontrol"), QStringLiteral("CD1")};
    guitest::GuiPluginInstance gui{QStringLiteral("jorv3cdtuninggui"), QStringLiteral("CD1")};

    // Empty when both are loaded and the form is there.
    QString fault() const
    {
        if (!cd.isLoaded())
            return cd.errorString();
        if (!gui.isLoaded())
            return gui.errorString();
        return gui.widget() ? QString() : QStringLiteral("no form");
    }
    QWidget *find(const char *name) const { return gui.widget()->findChild<QWidget *>(QString::fromLatin1(name)); }
};

} // namespace

class tst_CdTuningLive : public guitest::HostTestCase
{
    Q_OBJECT
private slots:
    void formFollowsARunningInstance()
    {
        LiveForm live;
        QVERIFY2(live.fault().isEmpty(), qPrintable(live.fault()));
        auto find = [&live](const char *name) { return live.find(name); };

        // The General page shows what the instance holds.
        QTRY_VERIFY(cloudtags::published(QStringLiteral("CD1.NbrZones")));
        const int zones = cloudtags::value(QStringLiteral("CD1.NbrZones")).toInt();
        QTRY_COMPARE(qobject_cast<QLabel *>(find("jorvLabelNbrZones"))->text(), QString::number(zones));
        QTRY_COMPARE(qobject_cast<QLabel *>(find("jorvLabelNbrDataboxes"))->text(),
                     cloudtags::value(QStringLiteral("CD1.NbrDataboxes")).toString());
        QTRY_COMPARE(qobject_cast<QLineEdit *>(find("jorvLineEditCurrentGradeCode"))->text(),
                     cloudtags::value(QStringLiteral("CD1.Grade.CurrentCode")).toString());
        QTRY_VERIFY(qobject_cast<QLabel *>(find("jorvLabelCdControlHeartBeat"))->text() != QStringLiteral("-1"));
        // ... and the Mapping page one row per zone.
        auto *mapping = qobject_cast<JorvTableWidget *>(find("jorvTableCdControlMapping"));
        QTRY_COMPARE(mapping->rowCount(), zones);

        // A choice made in the form reaches the instance and comes back as what it holds.
        auto *model = qobject_cast<JorvComboBoxWidget *>(find("jorvComboBoxMappingModel"));
        QTRY_COMPARE(model->currentIndex(), cloudtags::value(QStringLiteral("CD1.CdControl.Mapping.Model")).toInt());
        const int other = model->currentIndex() == 0 ? 3 : 0;
        guitest::choose(model, other);
        QTRY_COMPARE(cloudtags::value(QStringLiteral("CD1.CdControl.Mapping.Model")).toInt(), other);
        QTRY_COMPARE(model->currentIndex(), other);

        // "Calculate mapping" on the fresh instance (no databox width yet), then a relative
        // gain of 0: the instance goes on publishing, and only finite numbers.
        jvl::test::TagRecorder deltas(QStringLiteral("CD1.CdControl.PositionDelta.Array"));
        auto *calculate = qobject_cast<JorvPushButtonWidget *>(find("jorvPushButtonCdControlCalculateMapping"));
        QTest::mouseClick(calculate, Qt::LeftButton);
        QTRY_VERIFY(historyHolds(QStringLiteral("manually started calculation of mapping parameters")));
        QCOMPARE(firstNonFinite(), QString());
        guitest::typeAndLeave(qobject_cast<JorvLineEditWidget *>(find("jorvLineEditActuatorRelativeGain")),
                              QStringLiteral("0"));
        QTRY_COMPARE(cloudtags::value(QStringLiteral("CD1.Actuator.RelativeGain")).toDouble(), 0.0);
        QTest::mouseClick(calculate, Qt::LeftButton);
        // Simulated scans go on (every 10 s, scaled), and the control cycle with them.
        jvl::test::TagRecorder scans(QStringLiteral("CD1.Scanner.Profile.Array"));
        QTRY_VERIFY_WITH_TIMEOUT(scans.updates().size() >= 6, 60000);
        QCOMPARE(firstNonFinite(), QString());
        for (const auto &update : deltas.updates()) {
            for (const QVariant &v : update.values)
                QVERIFY(std::isfinite(v.toDouble()));
        }
        QTRY_COMPARE(qobject_cast<QLineEdit *>(find("jorvLineEditActuatorRelativeGain"))->text(), QStringLiteral("0"));
    }

    // The Simulation page shows the profiles the instance simulates; a random walk of 0
    // typed after scans with a walk leaves the instance scanning.
    void simulationPageFollowsTheSimulatedProfile()
    {
        LiveForm live;
        QVERIFY2(live.fault().isEmpty(), qPrintable(live.fault()));
        auto find = [&live](const char *name) { return live.find(name); };
        auto field = [&find](const char *name) { return qobject_cast<JorvLineEditWidget *>(find(name)); };
        const QString profileTag = QStringLiteral("CD1.Scanner.Profile.Array");
        QTRY_VERIFY(cloudtags::published(QStringLiteral("CD1.NbrDataboxes")));
        const int databoxes = cloudtags::value(QStringLiteral("CD1.NbrDataboxes")).toInt();

        // Typed once the field shows what the instance holds.
        const QString walkTag = QStringLiteral("CD1.Simulation.RandomWalk");
        QTRY_VERIFY(cloudtags::published(walkTag));
        QTRY_COMPARE(field("jorvLineEditSimulationRandomWalk")->text().toDouble(), cloudtags::value(walkTag).toDouble());
        guitest::typeAndLeave(field("jorvLineEditSimulationRandomWalk"), QStringLiteral("5"));
        QTRY_COMPARE(cloudtags::value(walkTag).toDouble(), 5.0);
        jvl::test::TagRecorder scans(profileTag);
        QTRY_VERIFY_WITH_TIMEOUT(scans.updates().size() >= 3, 60000);
        auto *table = qobject_cast<JorvTableWidget *>(find("jorvTableScannerProfileArray"));
        QTRY_COMPARE(table->rowCount(), databoxes);
        const auto *curve = qobject_cast<JorvAnalogPlotWidget *>(find("jorvAnalogPlotWidgetScannerProfileArray"))->curve(profileTag);
        QVERIFY(curve);
        QCOMPARE(curve->points(), databoxes);
        // The curve follows each new profile (the instance may be a scan ahead when read).
        const int middle = databoxes / 2;
        QTRY_VERIFY_WITH_TIMEOUT(curve->yAt(middle) == cloudtags::values(profileTag).value(middle).toDouble(), 30000);

        guitest::typeAndLeave(field("jorvLineEditSimulationRandomWalk"), QStringLiteral("0"));
        QTRY_COMPARE(cloudtags::value(walkTag).toDouble(), 0.0);
        scans.clear();
        QTRY_VERIFY_WITH_TIMEOUT(scans.updates().size() >= 3, 60000);
        QTRY_COMPARE(field("jorvLineEditSimulationRandomWalk")->text(), QStringLiteral("0"));
    }
};

QTEST_MAIN(tst_CdTuningLive)
#include "tst_cdtuninglive.moc"
