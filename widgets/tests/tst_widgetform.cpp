/*
 * Runs one Qt test that shows a form of bound widgets against tags published from plug-in threads.
 * Most widgets read one element each of a single shared array, so one publication feeds checks of
 * several display types. Subscriptions are created while the form is built but started only after
 * the widgets are configured. One publisher is then removed, the form is shown, and the test waits
 * for updates before comparing texts and saving the picture.
 */
#include "widgettestutil.h"

#include <jorvguitest/screenshot.h>
#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvlabelwidget.h>
#include <jorvwidgets/jorvlcdnumberwidget.h>
#include <jorvwidgets/jorvlineeditwidget.h>
#include <jorvwidgets/jorvlistwidget.h>
#include <jorvwidgets/jorvnumericwidget.h>
#include <jorvwidgets/jorvprogressbarwidget.h>
#include <jorvwidgets/jorvpushbuttonwidget.h>
#include <jorvwidgets/jorvradiobuttonwidget.h>
#include <jorvwidgets/jorvsliderwidget.h>
#include <jorvwidgets/jorvtablewidget.h>

#include <QtWidgets/QFormLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtTest/QtTest>

#include <vector>

using namespace widgettest;

// A small form with every standard widget bound to live tags, saved as a picture into
// the build tree (build/screenshots/) so its look can be reviewed.
class tst_WidgetForm : public QObject
{
    Q_OBJECT

private slots:
    void everyWidgetOnOneForm();
};

void tst_WidgetForm::everyWidgetOnOneForm()
{
    // Elements by index: 0 true, 1 42, 2 3.25, 3 2, 4 "running", 5 false. The index given to add()
    // below picks from this list.
    PublisherThread publisher;
    publisher.publish(QStringLiteral("Demo.Setup.Values"),
                      JorvVArray{QVariant(true), QVariant(42), QVariant(3.25), QVariant(2),
                                 QVariant(QStringLiteral("running")), QVariant(false)},
                      UserDataProperty(QStringLiteral("Demo values [0]"), 6, 1, QVariant::Int, true));
    PublisherThread texts;
    texts.publish(QStringLiteral("Demo.Setup.ModeTexts"),
                  JorvVArray{QVariant(QStringLiteral("Off")), QVariant(QStringLiteral("Manual")),
                             QVariant(QStringLiteral("Auto"))});
    // A PublisherThread remembers a single publication, so each tag has its own instance, and this
    // one can be removed without touching the others.
    PublisherThread down;
    down.publish(QStringLiteral("Demo.Act.Gone"), JorvVArray{QVariant(1)});

    QWidget form;
    form.setWindowTitle(QStringLiteral("jorv3 widgets"));
    auto *layout = new QFormLayout(&form);
    // Declared after the form and the publishers, so on return the subscriptions are destroyed
    // first, then the form with its child widgets, and the publisher threads last.
    std::vector<std::unique_ptr<JorvWidgetSubscription>> subscriptions;
    // The same object is passed twice, once as QWidget for the layout and once as JorvWidgetBase
    // for the binding. The subscription is not started here.
    auto add = [&](const QString &label, QWidget *widget, JorvWidgetBase *base, int index) {
        widget->setObjectName(label);
        base->setIndex(index);
        layout->addRow(label, widget);
        auto subscription = std::make_unique<JorvWidgetSubscription>(nullptr, label, QStringLiteral("Demo.Setup.Values"),
                                                                     0, 0, nullptr);
        // The widget gets a plain pointer; the vector stays the owner.
        base->setJorvSubscription(subscription.get(), 0);
        subscriptions.push_back(std::move(subscription));
    };

    auto *check = new JorvCheckBoxWidget;
    check->setText(QStringLiteral("enabled"));
    add(QStringLiteral("check box"), check, check, 0);
    auto *radio = new JorvRadioButtonWidget;
    radio->setText(QStringLiteral("selected"));
    add(QStringLiteral("radio button"), radio, radio, 0);
    auto *push = new JorvPushButtonWidget;
    push->setText(QStringLiteral("Flush"));
    add(QStringLiteral("push button"), push, push, 5);
    auto *lcd = new JorvLCDNumberWidget;
    add(QStringLiteral("LCD number"), lcd, lcd, 2);
    auto *progress = new JorvProgressBarWidget;
    add(QStringLiteral("progress bar"), progress, progress, 1);
    auto *numeric = new JorvNumericWidget;
    add(QStringLiteral("numeric"), numeric, numeric, 2);
    auto *slider = new JorvSliderWidget;
    slider->setOrientation(Qt::Horizontal);
    add(QStringLiteral("slider"), slider, slider, 1);
    auto *label = new JorvLabelWidget;
    label->setFormatString(QStringLiteral("%.1f mm"));
    add(QStringLiteral("label"), label, label, 2);
    auto *edit = new JorvLineEditWidget;
    add(QStringLiteral("line edit"), edit, edit, 4);
    auto *combo = new JorvComboBoxWidget;
    add(QStringLiteral("combo box"), combo, combo, 3);
    auto *group = new JorvGroupBoxWidget;
    group->setTitle(QStringLiteral("shown for mode 2"));
    group->setValues(QStringLiteral("2"));
    group->setMinimumHeight(30);
    add(QStringLiteral("group box"), group, group, 3);
    auto *list = new JorvListWidget;
    list->setMaximumHeight(90);
    add(QStringLiteral("list"), list, list, 0);
    auto *table = new JorvTableWidget;
    table->setMaximumHeight(80);
    add(QStringLiteral("table"), table, table, 0);
    auto *gone = new JorvLCDNumberWidget;
    // Set before bind(), which copies the object name into the subscription.
    gone->setObjectName(QStringLiteral("publisher down"));
    layout->addRow(QStringLiteral("publisher down"), gone);
    auto goneSubscription = bind(gone, QStringLiteral("Demo.Act.Gone"));

    combo->setNames(QStringLiteral("Demo.Setup.Values;Demo.Setup.ModeTexts"));
    // Name index 1 supplies the texts, while index 0, bound in add(), supplies the value. Unlike
    // add(), bind() subscribes at once.
    auto comboTexts = bind(combo, QStringLiteral("Demo.Setup.ModeTexts"), 1);
    for (auto &subscription : subscriptions)
        subscription->Subscribe(QVariant(QStringLiteral("form")));
    // Blocks until the publication is deleted in its own thread.
    down.remove();

    form.resize(420, 640);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Keeps the event loop running until the colour changes. The comparisons after it do not wait,
    // so the values must have arrived by then.
    QTRY_COMPARE(gone->palette().color(gone->backgroundRole()), QColor(Qt::red));
    // 3.25 lies midway between two one-decimal values, and the expected text has it rounded up.
    QCOMPARE(label->text(), QStringLiteral("3.3 mm"));
    // Element 3 is 2, which counted from zero selects the third text: Off, Manual, Auto.
    QCOMPARE(combo->currentText(), QStringLiteral("Auto"));
    QCOMPARE(edit->text(), QStringLiteral("running"));
    // Element 3 matches the group's value "2"; isVisible() also requires the form itself to be
    // shown.
    QVERIFY(group->isVisible());
    // One column for each element of the published array.
    QCOMPARE(table->columnCount(), 6);

    QVERIFY(guitest::saveScreenshot(&form, QStringLiteral("standard-widgets")));
}

// The moc include must follow because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_WidgetForm)
#include "tst_widgetform.moc"
