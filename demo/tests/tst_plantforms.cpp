// Every form of the plant's window list, docked as the window host docks them and joined
// to the plant's daemon over the peer link: each form binds to tags the daemon publishes (a
// form on a wrong prefix binds to none and stays red with its design-time texts), and every
// widget that names a published tag gets its value; a shown field that keeps its
// design-time text has a reason the plant explains. The loops' simulators are not started:
// the drivers publish their tags with or without their devices (the DE driver's zone tags
// excepted). The drivers' forms are pictured in screenshots/plantform-<instance>.png.

#include "plantconfig.h"
#include "plantrun.h"

#include <jorvguitest/guitesthost.h>
#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvwidgetbase.h>
#include <jorvwidgets/jorvwidgetsubscription.h>

#include <QtCore/QSettings>
#include <QtTest/QtTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

#include <memory>
#include <vector>

namespace {

struct Form
{
    QString plugin;    // "jorv3jserialgui"
    QString instance;  // the prefix it binds to, "LVM1.VoithLVM6"
    std::unique_ptr<guitest::GuiPluginInstance> loaded;
    QWidget *form = nullptr;  // its window, found once (the search runs over every widget)

    QString entry() const { return plugin + ' ' + instance; }
    QWidget *widget() const { return form; }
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

// Whether the widget's first tag has a publisher (its publication's type has arrived).
bool published(const JorvWidgetBase *base)
{
    const JorvWidgetSubscription *subscription = base->getJorvSubscription(0);
    return subscription && subscription->pubType() != QVariant::Invalid;
}

// Whether the widget shows when its page is the current tab: nothing between it and the
// form is hidden but the pages of a tab widget (a group box hidden by its tag is).
bool shownOnItsPage(const QWidget *widget, const QWidget *form)
{
    for (const QWidget *w = widget; w && w != form; w = w->parentWidget()) {
        if (w->isHidden() && !qobject_cast<const QStackedWidget *>(w->parentWidget()))
            return false;
    }
    return true;
}

// A field that shows a text of its own (a label, line edit, check box, combo or spin box);
// tables, lists and plots show nothing until their tag arrives.
bool showsText(const QWidget *widget)
{
    return !qobject_cast<const QAbstractItemView *>(widget) && !widget->inherits("QwtPlot");
}

// The value a bound combo box shows for its tag; -1 until the tag has arrived.
int comboValue(QWidget *form, const char *object)
{
    auto *combo = form->findChild<QComboBox *>(QLatin1String(object));
    const auto *base = dynamic_cast<const JorvWidgetBase *>(combo);
    return base && published(base) ? combo->currentIndex() : -1;
}

} // namespace

class tst_PlantForms : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<guitest::TestHostWindow> m_host;
    std::unique_ptr<planttest::PlantRun> m_plant;
    std::unique_ptr<jvl::PluginLoader> m_peer;
    std::vector<Form> m_forms;
    QStringList m_controls;  // the plant's CD control instances

    const Form *form(const QString &plugin, const QString &instance) const
    {
        for (const Form &f : m_forms) {
            if (f.plugin == plugin && f.instance == instance)
                return &f;
        }
        return nullptr;
    }

    // Why a shown field of a form may keep its design-time text, unbound: the cases where the
    // form names a tag that the plant has no publisher for, each checked against the plant.
    // Empty when nothing explains it.
    QString whyUnbound(const Form &f, const QString &tag) const
    {
        // The page headers' customer name is the CD control's one prefix level above the
        // instance; the plant names its drivers apart from their controls.
        if (tag == JorvAutoConnectWidget::resolveTagName(QStringLiteral("^.CustomerName"), f.instance)) {
            const QString owner = tag.left(tag.size() - int(qstrlen(".CustomerName")));
            return m_controls.contains(owner) ? QString() : QStringLiteral("no CD control named %1").arg(owner);
        }
        const QString suffix = tag.startsWith(f.instance + '.') ? tag.mid(f.instance.size()) : QString();
        const auto among = [&](std::initializer_list<const char *> suffixes) {
            return std::any_of(suffixes.begin(), suffixes.end(), [&](const char *s) { return suffix == QLatin1String(s); });
        };
        if (f.plugin == QLatin1String("jorv3e4200gui") && comboValue(f.widget(), "jorvComboBoxSystemType") == 6
            && among({".System.NbrZones", ".System.NbrPlanes"}))
            return QStringLiteral("the generic E4200 plug-in counts no zones or planes");
        if (f.plugin == QLatin1String("jorv3jserialgui")) {
            const int system = comboValue(f.widget(), "jorvComboBoxActuatorSystem");
            if (system == 6 && among({".Act.ResetStatus", ".Setup.DisableResetControls"}))
                return QStringLiteral("the LVM-6 plug-in has no such tag");
            if (system >= 10 && system <= 16 && (suffix.startsWith(QLatin1String(".Calibration.")) || suffix == ".Act.ResetStatus"))
                return QStringLiteral("the serial plug-in calibrates no actuator system 10 to 16");
        }
        if (f.plugin == QLatin1String("jorv3solids-spray-gui") && suffix == QLatin1String(".Act.BeamOperational"))
            return QStringLiteral("the solids-spray plug-in has no such tag");
        // The DE plug-in makes its zone tags at its actuators' first answer; this test runs no
        // device.
        if (f.plugin == QLatin1String("jorv3de485gui")
            && among({".Actuator.NbrZones", ".Actuator.BankSelection", ".Actuator.ZoneSelection",
                      ".Actuator.StartCalibration", ".Actuator.SetSlopeOffset", ".Actuator.SetManualADCOffset"})) {
            const auto *links = f.widget()->findChild<QTableWidget *>(QStringLiteral("jorvTableActuatorLinkStatus"));
            const QTableWidgetItem *link = links ? links->item(0, 0) : nullptr;
            if (link && link->text() == QLatin1String("disconnected"))
                return QStringLiteral("made at the first answer of the actuators, and none answers here");
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_host = std::make_unique<guitest::TestHostWindow>();
        m_host->resize(1300, 900);
        m_host->show();

        QList<jvl::demo::PlantLoop> loops;
        QString error;
        QVERIFY2(jvl::demo::ReadPlantLoops(planttest::plantFolder(), &loops, &error), qPrintable(error));
        QHash<QString, quint16> ports;
        for (const auto &loop : loops) {
            m_controls << loop.control;
            for (const auto &simulator : loop.simulators)
                ports.insert(loop.portKey(simulator), hosttest::freePort());
        }
        m_plant = std::make_unique<planttest::PlantRun>(m_home.path());
        QVERIFY2(m_plant->configure("all", ports, &error), qPrintable(error));
        m_plant->start("CD1");

        m_peer = std::make_unique<jvl::PluginLoader>("PlantForms", "jorv3multipeer",
                                                     QStringList{"DEST=" + m_plant->destination()});
        m_peer->LoadRun();
        QVERIFY2(m_peer->pluginInterface(), qPrintable(m_peer->errorString()));

        // The window's list as jorv3demo plant wrote it, each form docked in this window.
        QSettings ini(QDir(m_plant->configuration()).filePath("jorv3.1.ini"), QSettings::IniFormat);
        ini.beginGroup("PlantWindow");
        const int size = ini.beginReadArray("plugins");
        for (int i = 0; i < size; ++i) {
            ini.setArrayIndex(i);
            Form f;
            f.plugin = ini.value("name").toString();
            f.instance = ini.value("instance").toString();
            f.loaded = std::make_unique<guitest::GuiPluginInstance>(f.plugin, f.instance);
            f.form = f.loaded->widget();
            QVERIFY2(f.loaded->isLoaded() && f.widget(), qPrintable(f.entry() + ": " + f.loaded->errorString()));
            m_forms.push_back(std::move(f));
        }
        QVERIFY(m_forms.size() >= 30);
    }

    void cleanupTestCase()
    {
        m_forms.clear();
        if (m_peer)
            m_peer->Unload();
        if (m_plant)
            QCOMPARE(m_plant->stop(), 0);
        m_host.reset();
    }

    void everyFormShowsItsTags()
    {
        // Each form has widgets on published tags (their publication's type has arrived),
        // and each of those shows its publisher's texts instead of a "down" or "requesting"
        // status.
        QString fault;
        const auto allShown = [&] {
            for (const Form &f : m_forms) {
                int shown = 0;
                for (const auto &bound : boundWidgets(f.widget())) {
                    if (!published(bound.second))
                        continue;
                    ++shown;
                    const QWidget *widget = dynamic_cast<QWidget *>(bound.second);
                    if (widget->toolTip().contains(QLatin1String("***"))) {
                        fault = f.entry() + ": " + bound.first + " on " + bound.second->getName(0) + ": "
                                + widget->toolTip();
                        return false;
                    }
                }
                if (shown == 0) {
                    fault = f.entry() + ": no widget on a published tag";
                    return false;
                }
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(allShown(), qPrintable(fault), 180000);

        // The drivers' forms as they stand, each on its first page.
        for (const Form &f : m_forms) {
            if (m_controls.contains(f.instance))
                continue;
            m_host->tabs()->setCurrentWidget(f.widget()->parentWidget());
            QCoreApplication::processEvents();
            guitest::saveScreenshot(f.widget(), QStringLiteral("plantform-") + f.instance);
        }
    }

    // One serial actuator form serves the serial driver and the LVM-6 driver: the actuator
    // system the instance publishes turns its pages to the LVM-6 link, switch and SNMP
    // widgets (bound to the LVM-6 plug-in's own tags) or to the legacy setting.
    void serialFormFollowsTheActuatorSystem_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<int>("system");
        QTest::newRow("block protocol") << "JS1.J-Serial" << 3;
        QTest::newRow("Wyland") << "JS2.J-Serial" << 15;
        QTest::newRow("LVM-6") << "LVM1.VoithLVM6" << 6;
    }

    void serialFormFollowsTheActuatorSystem()
    {
        QFETCH(QString, instance);
        QFETCH(int, system);
        const Form *f = form("jorv3jserialgui", instance);
        QVERIFY2(f, qPrintable(instance + " is not in the window's list"));
        QWidget *w = f->widget();
        QTRY_COMPARE_WITH_TIMEOUT(comboValue(w, "jorvComboBoxActuatorSystem"), system, 60000);

        const bool lvm6 = system == 6;
        for (const char *box : {"jorvGroupBoxLinkMACAddr", "jorvGroupBoxSwitchSettings", "jorvGroupBoxSNMPSettings",
                                "jorvGroupBoxCalibrationStatusBinaryLVM6", "jorvGroupBoxActuatorStatusBinaryLVM6"})
            QTRY_COMPARE_WITH_TIMEOUT(shownOnItsPage(w->findChild<QWidget *>(box), w), lvm6, 10000);
        for (const char *box : {"jorvGroupBoxLegacySettings", "jorvGroupBoxCalibrationStatusBinaryOther",
                                "jorvGroupBoxActuatorStatusBinaryOther"})
            QTRY_COMPARE_WITH_TIMEOUT(shownOnItsPage(w->findChild<QWidget *>(box), w), !lvm6, 10000);

        // The LVM-6 plug-in's own tags: bound on its form; the serial driver has none of them.
        for (const char *object : {"jorvTableLinkMACAddr", "jorvTableSwitchIPAddr", "jorvTableSwitchMACAddr",
                                   "jorvCheckBoxSnmpPortDetection"}) {
            const auto *base = dynamic_cast<const JorvWidgetBase *>(w->findChild<QWidget *>(object));
            QVERIFY2(base, object);
            if (lvm6)
                QTRY_VERIFY2_WITH_TIMEOUT(published(base), object, 10000);
            else
                QVERIFY2(!published(base), object);
        }
    }

    // No shown field of a docked form keeps its design-time text in red, unbound, but those
    // whose tag the plant has no publisher for, for the reasons whyUnbound gives.
    void noFieldStaysRedWithItsDesignText()
    {
        QStringList unexplained;
        QMap<QString, QStringList> explained;  // "<form>: <why>" to its fields' object names
        const auto look = [&] {
            unexplained.clear();
            explained.clear();
            for (const Form &f : m_forms) {
                for (const auto &bound : boundWidgets(f.widget())) {
                    const QWidget *widget = dynamic_cast<QWidget *>(bound.second);
                    if (published(bound.second) || !showsText(widget) || !shownOnItsPage(widget, f.widget()))
                        continue;
                    const QString tag = bound.second->getName(0);
                    const QString why = whyUnbound(f, tag);
                    if (why.isEmpty())
                        unexplained << f.entry() + ": " + bound.first + " on " + tag;
                    else
                        explained[f.entry() + ": " + why] << bound.first;
                }
            }
            return unexplained.isEmpty();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(look(), qPrintable(unexplained.join('\n')), 60000);
        for (auto it = explained.cbegin(); it != explained.cend(); ++it)
            qInfo().noquote() << "unbound:" << it.key() + ": " + it.value().join(", ");
    }
};

QTEST_MAIN(tst_PlantForms)
#include "tst_plantforms.moc"
