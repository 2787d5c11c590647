#include "widgettestutil.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvautoconnectwidget.h>
#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>
#include <jorvwidgets/jorvlcdnumberwidget.h>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using namespace widgettest;

namespace {

// The GUI plug-in a form belongs to: its local name, and the help slot every bound widget
// is connected to.
class FormPlugin : public jvl::PluginInterface
{
    Q_OBJECT
public:
    FormPlugin() : jvl::PluginInterface(false) {}
    const QString GetLocalPluginName() override { return QStringLiteral("G"); }
    PLUGINID GetLocalPluginId() override { return 77; }
public slots:
    void setHelpHyperLinkSlot(const QString &) {}
};

// A form as a GUI plug-in builds it: data-bound widgets and the auto-connect widget as
// children of one top-level widget.
struct Form
{
    QWidget top;
    JorvAutoConnectWidget *autoConnect = new JorvAutoConnectWidget(&top);
    JorvHistogramWidget *zones = new JorvHistogramWidget(&top);
    JorvLCDNumberWidget *lcd = new JorvLCDNumberWidget(&top);
    JorvCheckBoxWidget *check = new JorvCheckBoxWidget(&top);
    JorvAnalogPlotWidget *trend = nullptr;

    Form()
    {
        zones->setObjectName(QStringLiteral("zones"));
        zones->setNames(QStringLiteral(".Act.Profile;^.Other.Profile"));
        zones->setModeName(QStringLiteral(".Act.Mode"));
        lcd->setObjectName(QStringLiteral("lcd"));
        lcd->setName(QStringLiteral(".Act.Profile"), 0);
        check->setObjectName(QStringLiteral("check"));
        check->setName(QStringLiteral("Plant.Enable"), 0);
        auto *group = new QWidget(&top);  // widgets at any depth are bound
        trend = new JorvAnalogPlotWidget(group);
        trend->setObjectName(QStringLiteral("trend"));
        trend->setNames(QStringLiteral(".Act.Profile"));
    }
};

} // namespace

// The auto-connect widget binds a form's widgets to one instance's tags by relative names
// and keeps the form's widget-properties file.
class tst_AutoConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resolution_data();
    void resolution();
    void bindsEveryWidgetOnce();
    void propertiesFileRoundTrip();
    void badPrefixKeepsNoFile();
    void pluginUnloadingMarksWidgets();
    void closingWithUpdatesArriving();

private:
    QTemporaryDir m_storage;
};

void tst_AutoConnect::initTestCase()
{
    QVERIFY(m_storage.isValid());
    jvl::SetConfigurePath(m_storage.path());
}

void tst_AutoConnect::resolution_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("resolved");

    QTest::newRow("under the prefix") << ".X" << "A.B.C.X";
    QTest::newRow("one level up") << "^.X" << "A.B.X";
    QTest::newRow("two levels up") << "^^.X" << "A.X";
    QTest::newRow("no dot left to drop") << "^^^.X" << "A.X";
    QTest::newRow("caret without dot is absolute") << "^X" << "X";
    QTest::newRow("absolute") << "X.Y" << "X.Y";
    QTest::newRow("empty") << "" << "";
}

void tst_AutoConnect::resolution()
{
    QFETCH(QString, name);
    QFETCH(QString, resolved);
    QCOMPARE(JorvAutoConnectWidget::resolveTagName(name, QStringLiteral("A.B.C")), resolved);
}

void tst_AutoConnect::bindsEveryWidgetOnce()
{
    PublisherThread profile;
    profile.publish(QStringLiteral("Pm.Cd.Act.Profile"), numbers(12), UserDataProperty(QStringLiteral("p"), 12, 1, QVariant::Double, false));
    PublisherThread enable;
    enable.publish(QStringLiteral("Plant.Enable"), JorvVArray{QVariant(false)});
    FormPlugin plugin;
    Form form;

    form.autoConnect->AutoConnect(&plugin, QStringLiteral("Pm.Cd"));
    QCOMPARE(form.autoConnect->prefix(), QStringLiteral("Pm.Cd"));
    QCOMPARE(QByteArray(form.autoConnect->debugMsgPrefix()), QByteArray("G:"));
    // One subscription per distinct tag: the profile is shared by three widgets.
    QCOMPARE(form.autoConnect->subscribedNames(),
             (QStringList{"Plant.Enable", "Pm.Cd.Act.Mode", "Pm.Cd.Act.Profile", "Pm.Other.Profile"}));
    QCOMPARE(form.zones->getJorvSubscription(0), form.lcd->getJorvSubscription(0));
    QCOMPARE(form.zones->getJorvSubscription(0)->widgetName(), QStringLiteral("trend"));  // the first pass binds the trend plot
    QCOMPARE(form.zones->getName(0), QStringLiteral("Pm.Cd.Act.Profile"));
    QCOMPARE(form.zones->getName(1), QStringLiteral("Pm.Other.Profile"));
    QCOMPARE(form.zones->modeName(), QStringLiteral(".Act.Mode"));  // not rewritten
    QVERIFY(form.zones->getJorvSubscription(2));

    // Published tags arrive during the binding; a missing one shows the request.
    QCOMPARE(form.lcd->value(), 0.0);
    QCOMPARE(form.zones->series(0)->dataSize(), size_t(12));
    QCOMPARE(form.trend->toolTip().contains(QStringLiteral("Pm.Cd.Act.Profile")), true);
    QCOMPARE(form.check->palette().color(form.check->backgroundRole()) != QColor(Qt::red), true);

    // A write carries the identity the subscription was made with.
    JorvWidgetSubscription *enableSubscription = form.check->getJorvSubscription(0);
    QSignalSpy updates(enableSubscription, SIGNAL(UserUpdateWithNameSignal(QString,JorvVArray,int,int,QVariant)));
    form.check->click();
    QTRY_VERIFY(!updates.isEmpty());
    QCOMPARE(updates.last().at(4).toString(), QStringLiteral("G<Pm.Cd>::check"));

    // Disconnecting empties every bound name and deletes the subscriptions.
    QPointer<JorvWidgetSubscription> shared = form.zones->getJorvSubscription(0);
    form.autoConnect->AutoDisconnect();
    QVERIFY(shared.isNull());
    QVERIFY(form.autoConnect->subscribedNames().isEmpty());
    for (int i = 0; i < 3; ++i)
        QVERIFY(!form.zones->getJorvSubscription(i));
    QCOMPARE(form.zones->getName(0), QString());
    QCOMPARE(form.zones->getName(1), QString());
    QVERIFY(form.trend->curveNames().isEmpty());
}

void tst_AutoConnect::propertiesFileRoundTrip()
{
    FormPlugin plugin;
    const QString file = m_storage.path() + QStringLiteral("/PM.G.prop.ini");
    {
        Form form;
        form.autoConnect->AutoConnect(&plugin, QStringLiteral("PM"));
        form.zones->setMinMaxY(-20, 20);  // the widget asks to save its string
        QVERIFY(QFile::exists(file));
        QSettings written(file, QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("zones")).toString(),
                 QStringLiteral("minX:0.5,maxX:10.5,minY:-20.0,maxY:20.0,autoscaleY:0,centeredX:0,reversedX:0,relativeY:0"));
        form.autoConnect->AutoDisconnect();
    }
    {
        QSettings edited(file, QSettings::IniFormat);
        edited.setValue(QStringLiteral("trend"), QStringLiteral("minX:3,maxX:8"));
        edited.setValue(QStringLiteral("nobody"), QStringLiteral("minX:1"));  // a key without a widget
    }
    // The next form reads the file and hands each widget its string before binding it.
    Form form;
    form.autoConnect->AutoConnect(&plugin, QStringLiteral("PM"));
    QCOMPARE(form.zones->minimumY(), -20.0);
    QCOMPARE(form.trend->minimumX(), 3.0);
    QCOMPARE(form.trend->maximumX(), 8.0);
}

void tst_AutoConnect::badPrefixKeepsNoFile()
{
    QCOMPARE(JorvAutoConnectWidget::propertiesFileName(QStringLiteral("PM"), QStringLiteral("G")), QStringLiteral("PM.G.prop"));
    for (const QString &prefix : {QStringLiteral("../PM"), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("P\nM")})
        QCOMPARE(JorvAutoConnectWidget::propertiesFileName(prefix, QStringLiteral("G")), QString());

    FormPlugin plugin;
    Form form;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^G: \\*\\*\\* widgets properties file refused")));
    form.autoConnect->AutoConnect(&plugin, QStringLiteral("../up"));
    form.zones->setMinMaxY(0, 5);
    QVERIFY(!QFile::exists(m_storage.path() + QStringLiteral("/../up.G.prop.ini")));
    QCOMPARE(form.zones->getName(0), QStringLiteral("../up.Act.Profile"));  // the widgets are bound all the same
}

void tst_AutoConnect::pluginUnloadingMarksWidgets()
{
    PublisherThread profile;
    profile.publish(QStringLiteral("Pm.Cd.Act.Profile"), numbers(12));
    FormPlugin plugin;
    Form form;
    form.autoConnect->PluginUnloading(5);  // before AutoConnect: nothing
    form.autoConnect->AutoConnect(&plugin, QStringLiteral("Pm.Cd"));
    const PLUGINID publisher = form.lcd->getJorvSubscription(0)->pubPluginId();

    form.autoConnect->PluginUnloading(77);             // the form's own plug-in
    form.autoConnect->PluginUnloading(publisher + 2);  // a plug-in that publishes nothing here
    QVERIFY(form.lcd->toolTip() != QStringLiteral("*** object <lcd> lost connection to publisher <Pm.Cd.Act.Profile> ***"));
    form.autoConnect->PluginUnloading(publisher);
    QCOMPARE(form.lcd->toolTip(), QStringLiteral("*** object <lcd> lost connection to publisher <Pm.Cd.Act.Profile> ***"));
    QCOMPARE(form.lcd->palette().color(form.lcd->backgroundRole()), QColor(Qt::red));
    QCOMPARE(form.check->toolTip(), QStringLiteral("*** object <check> requesting connection to publisher <Plant.Enable> ***"));
}

void tst_AutoConnect::closingWithUpdatesArriving()
{
    PublisherThread profile;
    profile.publish(QStringLiteral("Pm.Cd.Act.Profile"), numbers(12));
    FormPlugin plugin;
    auto form = std::make_unique<Form>();
    form->autoConnect->AutoConnect(&plugin, QStringLiteral("Pm.Cd"));
    profile.update(numbers(12, 1));
    QVERIFY(form->autoConnect->close());  // updates may still be on their way
    QVERIFY(!form->zones->getJorvSubscription(0));
    QVERIFY(!form->lcd->getJorvSubscription(0));
    for (int i = 0; i < 20; ++i)
        profile.update(numbers(12, i));
    (void)profile.values();
    QCoreApplication::processEvents();
    form->autoConnect->AutoDisconnect();  // nothing left to unbind

    // Destroying a connected form: the auto-connect widget goes first, the widgets after it.
    form->autoConnect->AutoConnect(&plugin, QStringLiteral("Pm.Cd"));
    form.reset();
    profile.update(numbers(12, 3));
    (void)profile.values();
    QCoreApplication::processEvents();
}

QTEST_MAIN(tst_AutoConnect)
#include "tst_autoconnect.moc"
