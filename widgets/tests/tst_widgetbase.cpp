#include "widgettestutil.h"

#include <jorvcore/plugins/plugininterface.h>
#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvlcdnumberwidget.h>
#include <jorvwidgets/jorvlistwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtTest/QtTest>

using namespace widgettest;

namespace {

// Counts the updates that reach the widget through its connections.
class CountingLcd : public JorvLCDNumberWidget
{
public:
    int updates = 0;
    void UserUpdate(const QString &, JorvVArray &, int, int, QVariant) override { ++updates; }
};

void emitUpdate(JorvWidgetSubscription &subscription)
{
    emit subscription.UserUpdateWithNameSignal(subscription.getName(), JorvVArray{QVariant(1)}, 0, 0, QVariant());
}

// Stands in for the GUI plug-in class until the GUI plug-in frame exists: the help slot
// that every data-bound widget is connected to.
class HelpPlugin : public jvl::PluginInterface
{
    Q_OBJECT
public:
    HelpPlugin() : jvl::PluginInterface(false) {}
    QStringList links;
public slots:
    void setHelpHyperLinkSlot(const QString &helpHyperLink) { links.append(helpHyperLink); }
};

// Stands in for the form's auto-connect widget: the properties-saving slot.
class PropertiesSink : public QWidget
{
    Q_OBJECT
public:
    QStringList saved;
public slots:
    void savePropertiesSlot(const QString &properties) { saved.append(properties); }
};

template <typename Area>
void viewportRecovers()
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("QTabBar { font-weight: bold; }"));
    auto *area = new Area;
    area->setObjectName(QStringLiteral("zones"));
    const QColor normal = area->viewport()->palette().color(QPalette::Base);
    area->showSubscriptionInvalid(QStringLiteral("*** publisher <Plant.Zones> down ***"));
    area->setParent(&host);
    host.resize(200, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(area->viewport()->palette().color(QPalette::Base), QColor(Qt::red));

    auto subscription = bind(area, QStringLiteral("Plant.Zones"));
    area->showSubscriptionValid(0);
    QCOMPARE(area->palette().color(QPalette::Base), normal);
    QCOMPARE(area->viewport()->palette().color(QPalette::Base), normal);
    QCOMPARE(area->viewport()->grab().toImage().pixelColor(2, area->viewport()->height() - 3), normal);
}

} // namespace

// The base every data-bound widget shares: names and window, binding, status display,
// the widget subscription's texts and the help key.
class tst_WidgetBase : public QObject
{
    Q_OBJECT

private slots:
    void nameIndices_data();
    void nameIndices();
    void checkJorvUpdate_data();
    void checkJorvUpdate();
    void bindingGrowsAndRebinds();
    void subscriptionTexts();
    void publisherDownAndBack();
    void subscribedBeforePublisher();
    void viewportRecoversUnderStyleSheet_data();
    void viewportRecoversUnderStyleSheet();
    void helpKeySendsLinkFromWhatsThis();
    void noHelpLinkFromAShownText();
    void connectedToPluginAndForm();
};

void tst_WidgetBase::nameIndices_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("byIndex");  // getName(0), getName(1), ...

    QTest::newRow("empty text gives one empty name") << "" << "" << "" << 1 << QStringList{"", ""};
    QTest::newRow("empty parts kept") << "a;;b" << "" << "" << 3 << QStringList{"a", "", "b", ""};
    QTest::newRow("mode only") << "a;b" << ".Mode" << "" << 3 << QStringList{"a", "b", ".Mode", ""};
    QTest::newRow("state only") << "a;b" << "" << ".State" << 3 << QStringList{"a", "b", ".State", ""};
    QTest::newRow("mode and state") << "a" << ".Mode" << ".State" << 3 << QStringList{"a", ".Mode", ".State", ""};
}

void tst_WidgetBase::nameIndices()
{
    QFETCH(QString, names);
    QFETCH(QString, mode);
    QFETCH(QString, state);
    QFETCH(int, size);
    QFETCH(QStringList, byIndex);

    JorvLCDNumberWidget widget;
    QCOMPARE(widget.getName(0), QStringLiteral(".NotYetAssigned"));
    widget.setNames(names);
    widget.setModeName(mode);
    widget.setStateName(state);
    QCOMPARE(widget.getNamesSize(), size);
    for (int i = 0; i < byIndex.size(); ++i)
        QCOMPARE(widget.getName(i), byIndex.at(i));
    QCOMPARE(widget.getName(-1), QString());
    QCOMPARE(widget.getNames(), names);

    // setName never reaches the mode and state names, nor indices outside the list.
    widget.setName(QStringLiteral("x"), widget.getNames().split(';').size());
    widget.setName(QStringLiteral("x"), -1);
    QCOMPARE(widget.getNames(), names);
}

void tst_WidgetBase::checkJorvUpdate_data()
{
    QTest::addColumn<int>("widgetIndex");
    QTest::addColumn<int>("widgetCount");
    QTest::addColumn<int>("updateIndex");
    QTest::addColumn<int>("updateSize");
    QTest::addColumn<int>("keptIndex");
    QTest::addColumn<QList<int>>("kept");  // the first value of the update is 0, then 1, ...

    QTest::newRow("whole window keeps everything") << 0 << 0 << 4 << 3 << 4 << QList<int>{0, 1, 2};
    QTest::newRow("index 3 count 0") << 3 << 0 << 0 << 10 << 3 << QList<int>{3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("window inside the update") << 10 << 5 << 8 << 20 << 10 << QList<int>{2, 3, 4, 5, 6};
    QTest::newRow("update starts inside") << 10 << 5 << 12 << 10 << 12 << QList<int>{0, 1, 2};
    QTest::newRow("no overlap") << 10 << 5 << 0 << 5 << 10 << QList<int>{};
}

void tst_WidgetBase::checkJorvUpdate()
{
    QFETCH(int, widgetIndex);
    QFETCH(int, widgetCount);
    QFETCH(int, updateIndex);
    QFETCH(int, updateSize);
    QFETCH(int, keptIndex);
    QFETCH(QList<int>, kept);

    JorvLCDNumberWidget widget;
    widget.setIndex(widgetIndex);
    widget.setCount(widgetCount);
    JorvVArray values;
    for (int i = 0; i < updateSize; ++i)
        values.append(QVariant(i));
    int index = updateIndex;
    QCOMPARE(widget.checkJorvUpdate(values, index), kept.size());
    QCOMPARE(index, keptIndex);
    QCOMPARE(values.size(), kept.size());
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(values.at(i).toInt(), kept.at(i));
}

void tst_WidgetBase::bindingGrowsAndRebinds()
{
    CountingLcd widget;
    widget.setNames(QStringLiteral("a;b;c;d;e"));
    JorvWidgetSubscription first(nullptr, QStringLiteral("w"), QStringLiteral("Plant.First"), 0, 0, nullptr);
    JorvWidgetSubscription second(nullptr, QStringLiteral("w"), QStringLiteral("Plant.Second"), 0, 0, nullptr);

    widget.setJorvSubscription(&first, 4);
    QCOMPARE(widget.getJorvSubscription(4), &first);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!widget.getJorvSubscription(i));
    QVERIFY(!widget.getJorvSubscription(5));
    QVERIFY(!widget.getJorvSubscription(-1));
    QCOMPARE(widget.getName(4), QStringLiteral("Plant.First"));

    // Binding the same one again makes no second connection: one update, one display.
    widget.setJorvSubscription(&first, 4);
    emitUpdate(first);
    QCOMPARE(widget.updates, 1);

    // Rebinding replaces and disconnects the old one; unbinding empties the name.
    widget.setJorvSubscription(&second, 4);
    emitUpdate(first);
    emitUpdate(second);
    QCOMPARE(widget.updates, 2);
    QCOMPARE(widget.getName(4), QStringLiteral("Plant.Second"));
    widget.setJorvSubscription(nullptr, 4);
    QCOMPARE(widget.getName(4), QString());
    QVERIFY(!widget.getJorvSubscription(4));
}

void tst_WidgetBase::subscriptionTexts()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("Plant.Texts"), JorvVArray{QVariant(1.5)},
                      UserDataProperty(QStringLiteral("Speed [m/min]"), 1, 0, QVariant::Double, true));
    JorvWidgetSubscription subscription(nullptr, QStringLiteral("speedLcd"), QStringLiteral("Plant.Texts"), 0, 0, nullptr);
    QCOMPARE(subscription.pubNbrCols(), 1);
    subscription.Subscribe(QVariant(QStringLiteral("NULL")));

    QCOMPARE(subscription.pubNbrCols(), 1);   // stored 1, laid out as 1
    QCOMPARE(subscription.pubNbrRows(), 1);   // stored 0
    QCOMPARE(subscription.pubProperty().columns, 1);
    QCOMPARE(subscription.pubProperty().rows, 0);
    QCOMPARE(subscription.pubType(), QVariant::Double);
    QCOMPARE(subscription.widgetName(), QStringLiteral("speedLcd"));
    QVERIFY(subscription.pubEntryId() > 0);

    const QString tip = subscription.pubToolTip();
    QVERIFY(tip.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"")));
    QVERIFY(tip.contains(QStringLiteral("font-size:12pt; font-weight:600;\">Plant.Texts</span>")));
    QVERIFY(tip.contains(QStringLiteral("Speed [m/min]")));

    const QString whatsThis = subscription.pubWhatsThis(QStringLiteral("W"));
    const QString widgetLine = QStringLiteral("Widget:\tjorv[%1:-1].W").arg(QCoreApplication::applicationPid());
    QVERIFY2(whatsThis.contains(widgetLine), qPrintable(whatsThis));
    QVERIFY(whatsThis.contains(QStringLiteral("PluginId:\t-1")));
    QVERIFY(whatsThis.contains(QStringLiteral("Type:\tdouble")));
    QVERIFY(whatsThis.contains(QStringLiteral("Columns:\t1")));
    QVERIFY(whatsThis.contains(QStringLiteral("Rows:\t0")));
    QVERIFY(whatsThis.contains(QStringLiteral("Visibility:\tglobal")));

    // A type without a Qt name gives an empty type line.
    JorvWidgetSubscription unnamed(nullptr, QStringLiteral("w"), QStringLiteral("Plant.None"), 0, 0, nullptr);
    unnamed.UserInitialUpdate(-1, 7, UserDataProperty(QStringLiteral("/"), 0, 0, 4711, false));
    QVERIFY(unnamed.pubWhatsThis(QStringLiteral("w")).contains(QStringLiteral("Type:\t</p>")));
    QVERIFY(unnamed.pubWhatsThis(QStringLiteral("w")).contains(QStringLiteral("Visibility:\tlocal")));
}

void tst_WidgetBase::publisherDownAndBack()
{
    PublisherThread publisher;
    publisher.publish(QStringLiteral("Plant.Alive"), JorvVArray{QVariant(true)});
    QVERIFY(publisher.publication()->thread() != QThread::currentThread());  // the plug-in's thread

    JorvCheckBoxWidget widget;
    widget.setObjectName(QStringLiteral("aliveBox"));
    const QColor normal = widget.palette().color(widget.backgroundRole());
    auto subscription = bind(&widget, QStringLiteral("Plant.Alive"));

    // The initial delivery inside Subscribe shows the value and the publication's texts.
    QVERIFY(widget.isChecked());
    QVERIFY(widget.toolTip().contains(QStringLiteral("Plant.Alive")));
    QCOMPARE(widget.palette().color(widget.backgroundRole()), normal);

    publisher.remove();
    QTRY_COMPARE(widget.palette().color(widget.backgroundRole()), QColor(Qt::red));
    QCOMPARE(widget.toolTip(), QStringLiteral("*** publisher <Plant.Alive> down ***"));
    QCOMPARE(widget.whatsThis(), widget.toolTip());
    QVERIFY(widget.isChecked());  // a publication going down changes no value

    // A new publisher is connected at once but shows valid only with its next update.
    publisher.publish(QStringLiteral("Plant.Alive"), JorvVArray{QVariant(false)});
    QTRY_VERIFY(!widget.isChecked());
    QTRY_COMPARE(widget.palette().color(widget.backgroundRole()), normal);
    QVERIFY(widget.toolTip().contains(QStringLiteral("Plant.Alive")));
    QVERIFY(!widget.toolTip().contains(QStringLiteral("***")));
}

// A form shows its widgets down while it asks for their publishers, before any exists. A
// publisher that comes and goes before its first values shows them down once more; the one
// that stays brings its values in the normal colours.
void tst_WidgetBase::subscribedBeforePublisher()
{
    JorvTableWidget table;
    table.setObjectName(QStringLiteral("zonesTable"));
    const QColor normal = table.palette().color(QPalette::Base);
    table.showSubscriptionInvalid(QStringLiteral("*** object <zonesTable> requesting connection to publisher "
                                                 "<Plant.Zones> ***"));
    auto subscription = bind(&table, QStringLiteral("Plant.Zones"));
    QCOMPARE(table.palette().color(QPalette::Base), QColor(Qt::red));

    const UserDataProperty zones(QStringLiteral("/"), 3, 1, QVariant::Double, false);
    PublisherThread publisher;
    publisher.announce(QStringLiteral("Plant.Zones"), zones);
    publisher.remove();
    QTRY_COMPARE(table.toolTip(), QStringLiteral("*** publisher <Plant.Zones> down ***"));
    QCOMPARE(table.palette().color(QPalette::Base), QColor(Qt::red));

    publisher.publish(QStringLiteral("Plant.Zones"), numbers(3), zones);
    publisher.update(numbers(3, 10.0));
    QTRY_VERIFY(table.item(0, 2) && table.item(0, 2)->text() == QStringLiteral("12"));
    QCOMPARE(table.palette().color(QPalette::Base), normal);
    QVERIFY(!table.toolTip().contains(QStringLiteral("***")));
}

// A form docked in the host's tab widget, which carries a style sheet: a table or list
// polished there while red keeps a viewport palette of its own, so the area's normal palette
// does not reach the cells again unless the viewport gets the colour too.
void tst_WidgetBase::viewportRecoversUnderStyleSheet_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("table") << QStringLiteral("table");
    QTest::newRow("list") << QStringLiteral("list");
}

void tst_WidgetBase::viewportRecoversUnderStyleSheet()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("table"))
        viewportRecovers<JorvTableWidget>();
    else
        viewportRecovers<JorvListWidget>();
}

void tst_WidgetBase::helpKeySendsLinkFromWhatsThis()
{
    JorvCheckBoxWidget widget;
    const QColor normal = widget.palette().color(widget.backgroundRole());
    widget.setWhatsThis(QStringLiteral("help/checkbox.htm"));
    JorvWidgetSubscription subscription(nullptr, QStringLiteral("w"), QStringLiteral("Plant.Nowhere"), 0, 0, nullptr);
    widget.setJorvSubscription(&subscription, 0);
    widget.showSubscriptionInvalid(0);
    QCOMPARE(widget.hyperLink(), QStringLiteral("help/checkbox.htm"));
    widget.showSubscriptionInvalid(QStringLiteral("other.htm status"));  // the link stays
    QCOMPARE(widget.hyperLink(), QStringLiteral("help/checkbox.htm"));

    QSignalSpy help(&widget, &JorvCheckBoxWidget::setHelpHyperLinkSignal);
    const bool before = widget.isChecked();
    QTest::keyClick(&widget, Qt::Key_F1);
    QCOMPARE(help.count(), 1);
    QCOMPARE(help.at(0).at(0).toString(), QStringLiteral("help/checkbox.htm"));
    QCOMPARE(widget.isChecked(), before);

    // Two invalid displays in a row: a valid display restores the colour from before the first.
    widget.showSubscriptionValid(5);  // unbound index: still restores colour and palette
    QCOMPARE(widget.palette().color(widget.backgroundRole()), normal);
}

void tst_WidgetBase::noHelpLinkFromAShownText()
{
    // No designed help page: a status (or a publisher's description) naming a page, shown in
    // the what's-this, never becomes the link F1 sends.
    JorvCheckBoxWidget widget;
    widget.showSubscriptionInvalid(QStringLiteral("see other.htm"));
    widget.showSubscriptionInvalid(QStringLiteral("still down"));
    QCOMPARE(widget.hyperLink(), QString());
    // A designed page given later (a retranslation) is taken.
    widget.setWhatsThis(QStringLiteral("help/checkbox.htm"));
    widget.showSubscriptionInvalid(QStringLiteral("down"));
    QCOMPARE(widget.hyperLink(), QStringLiteral("help/checkbox.htm"));
}

void tst_WidgetBase::connectedToPluginAndForm()
{
    HelpPlugin plugin;
    PropertiesSink form;
    JorvCheckBoxWidget widget;
    widget.setHyperLink(QStringLiteral("checkbox.htm"));
    widget.connectWidgetToPluginInterface(&plugin, &form);
    QTest::keyClick(&widget, Qt::Key_F1);
    QCOMPARE(plugin.links, QStringList{QStringLiteral("checkbox.htm")});
    emit widget.savePropertiesSignal(QStringLiteral("saved"));
    QCOMPARE(form.saved, QStringList{QStringLiteral("saved")});
}

QTEST_MAIN(tst_WidgetBase)
#include "tst_widgetbase.moc"
