// The operation form bound to a real CD control instance running in simulation, both loaded
// by the real loader into one host: the form's pages fill from the instance's tags, and an
// operator's choice in the form reaches the instance.
#include "cdoperationfixture.h"

#include <jorvcore/tags/staticsubscription.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>

#include <QtTest/QtTest>

#include <memory>

class tst_CdOperationLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_host = std::make_unique<guitest::TestHostWindow>(); }
    void cleanupTestCase() { m_host.reset(); }

    void formFollowsARunningInstance()
    {
        guitest::GuiPluginInstance cd(QStringLiteral("jorv3cdcontrol"), QStringLiteral("CD1"));
        QVERIFY2(cd.isLoaded(), qPrintable(cd.errorString()));
        guitest::GuiPluginInstance gui(QStringLiteral("jorv3cdoperationgui"), QStringLiteral("CD1"));
        QVERIFY2(gui.isLoaded(), qPrintable(gui.errorString()));
        QWidget *form = gui.widget();
        QVERIFY(form);

        jvl::StaticSubscription counterTag(nullptr, QStringLiteral("CD1.CdControl.Counter"));
        counterTag.Subscribe(QStringLiteral("test"));
        jvl::StaticSubscription globalMode(nullptr, QStringLiteral("CD1.Actuator.GlobalMode"));
        globalMode.Subscribe(QStringLiteral("test"));
        auto held = [](jvl::StaticSubscription &tag) {
            JorvVArray one;
            return tag.Fetch(0, 1, one) == 1 ? one.at(0).toInt() : -1;
        };

        // The overview shows what the instance holds.
        auto *counter = form->findChild<JorvLabelWidget *>(QStringLiteral("jorvLabelCdControlCounter"));
        QVERIFY(counter);
        QTRY_VERIFY(held(counterTag) >= 0);
        QTRY_COMPARE(counter->text(), QString::number(held(counterTag)));
        auto *mode = form->findChild<JorvComboBoxWidget *>(QStringLiteral("jorvComboBoxActuatorGlobalMode"));
        QVERIFY(mode);
        QTRY_VERIFY(held(globalMode) >= 0);
        QTRY_COMPARE(mode->currentIndex(), held(globalMode));

        // An operator's choice reaches the instance and comes back as what it holds.
        const int other = held(globalMode) == 2 ? 1 : 2;
        cdoptest::choose(mode, other);
        QTRY_COMPARE(held(globalMode), other);
        QTRY_COMPARE(mode->currentIndex(), other);
    }

private:
    std::unique_ptr<guitest::TestHostWindow> m_host;
};

QTEST_MAIN(tst_CdOperationLive)
#include "tst_cdoperationlive.moc"
