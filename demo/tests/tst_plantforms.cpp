// Every form of the plant's window list, docked as the window host docks them and joined
// to the plant's daemon over the peer link: each form binds to tags the daemon publishes (a
// form on a wrong prefix binds to none and stays red with its design-time texts), and every
// widget that names a published tag gets its value. The loops' simulators are not started:
// the drivers publish their tags with or without their devices.

#include "plantconfig.h"
#include "plantrun.h"

#include <jorvguitest/guitesthost.h>
#include <jorvwidgets/jorvwidgetbase.h>
#include <jorvwidgets/jorvwidgetsubscription.h>

#include <QtCore/QSettings>
#include <QtTest/QtTest>

#include <memory>
#include <vector>

namespace {

struct Form
{
    QString entry;  // "<plug-in> <instance>"
    std::unique_ptr<guitest::GuiPluginInstance> instance;
};

// The widgets of a form that name a tag: (object name, base).
QList<QPair<QString, JorvWidgetBase *>> boundWidgets(QWidget *form)
{
    QList<QPair<QString, JorvWidgetBase *>> bound;
    for (QWidget *widget : form->findChildren<QWidget *>()) {
        auto *base = dynamic_cast<JorvWidgetBase *>(widget);
        if (base && base->getJorvSubscription(0))
            bound.append({widget->objectName(), base});
    }
    return bound;
}

} // namespace

class tst_PlantForms : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<guitest::TestHostWindow> m_host;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_host = std::make_unique<guitest::TestHostWindow>();
        m_host->show();
    }

    void cleanupTestCase() { m_host.reset(); }

    void everyFormShowsItsTags()
    {
        QList<jvl::demo::PlantLoop> loops;
        QString error;
        QVERIFY2(jvl::demo::ReadPlantLoops(planttest::plantFolder(), &loops, &error), qPrintable(error));
        QHash<QString, quint16> ports;
        for (const auto &loop : loops) {
            for (const auto &simulator : loop.simulators)
                ports.insert(loop.portKey(simulator), hosttest::freePort());
        }
        planttest::PlantRun plant(m_home.path());
        QVERIFY2(plant.configure("all", ports, &error), qPrintable(error));
        plant.start("CD1");

        jvl::PluginLoader peer("PlantForms", "jorv3multipeer", {"DEST=" + plant.destination()});
        peer.LoadRun();
        QVERIFY2(peer.pluginInterface(), qPrintable(peer.errorString()));

        // The window's list as jorv3demo plant wrote it, each form docked in this window.
        QSettings ini(QDir(plant.configuration()).filePath("jorv3.1.ini"), QSettings::IniFormat);
        ini.beginGroup("PlantWindow");
        const int size = ini.beginReadArray("plugins");
        std::vector<Form> forms;
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            Form form;
            form.entry = ini.value("name").toString() + ' ' + ini.value("instance").toString();
            form.instance = std::make_unique<guitest::GuiPluginInstance>(ini.value("name").toString(),
                                                                         ini.value("instance").toString());
            QVERIFY2(form.instance->isLoaded() && form.instance->widget(),
                     qPrintable(form.entry + ": " + form.instance->errorString()));
            forms.push_back(std::move(form));
        }
        QVERIFY(forms.size() >= 30);

        // Each form has widgets on published tags (their publication's type has arrived),
        // and each of those shows its publisher's texts instead of a "down" or "requesting"
        // status.
        QString fault;
        const auto allShown = [&] {
            for (const Form &form : forms) {
                int published = 0;
                for (const auto &bound : boundWidgets(form.instance->widget())) {
                    const JorvWidgetSubscription *subscription = bound.second->getJorvSubscription(0);
                    if (subscription->pubType() == QVariant::Invalid)
                        continue;
                    ++published;
                    const QWidget *widget = dynamic_cast<QWidget *>(bound.second);
                    if (widget->toolTip().contains(QLatin1String("***"))) {
                        fault = form.entry + ": " + bound.first + " on " + bound.second->getName(0) + ": "
                                + widget->toolTip();
                        return false;
                    }
                }
                if (published == 0) {
                    fault = form.entry + ": no widget on a published tag";
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(allShown(), qPrintable(fault), 180000);

        forms.clear();
        peer.Unload();
        QCOMPARE(plant.stop(), 0);
    }
};

QTEST_MAIN(tst_PlantForms)
#include "tst_plantforms.moc"
