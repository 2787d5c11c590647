// The tag logger loaded by the real loader into a stand-in of the window host, over tags
// published through the real cloud.
#include <tooltest.h>

#include <jorvguitest/fakepublisher.h>
#include <jorvguitest/screenshot.h>

#include <jorvcore/plugins/plugininterface.h>

#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>

#include <memory>

using guitest::FakePublisher;
using guitest::GuiPluginInstance;
using namespace tooltest;

namespace {

const char *const Plugin = "jorv3logger";
const char *const Profile = "CD1.Scanner.Profile.Array";

} // namespace

// The cases run in the order they are declared and share one window, so they build on each other:
// firstLine() needs the untouched subscription list, updateLines() leaves the subscriptions and
// stored arrays that pickedTwiceIsOneSubscription(), cancelSelected(), maximumLines() and
// screenshot() start from. Moving a case, or running one alone, can change what the later ones
// find.
class tst_Logger : public QObject
{
    Q_OBJECT
private:
    // Members are destroyed in reverse order, so even without cleanupTestCase() the plug-in
    // instance ends first, then the publisher, then the window host.
    std::unique_ptr<guitest::TestHostWindow> m_host;
    std::unique_ptr<FakePublisher> m_cd1;
    std::unique_ptr<GuiPluginInstance> m_gui;
    // Found in initTestCase() and not owned through this pointer; it must not be used once m_gui
    // is reset.
    QWidget *m_window = nullptr;

    QPlainTextEdit *log() const { return control<QPlainTextEdit>(m_window, "plainTextEditLogging"); }
    QListWidget *subscriptions() const { return control<QListWidget>(m_window, "listWidgetSubscriptionList"); }
    // Empty parts are skipped, so a cleared log gives an empty list and not a list of one empty
    // string.
    QStringList lines() const { return log()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    void update(const QString &name, const JorvVArray &values, int index, int status = 0)
    {
        // The slot is called by name, so the test needs no header of the plug-in's window class.
        // The argument types must match the slot's signature or the call fails. Window and test
        // share the GUI thread, so the slot has run when this returns and callers may count lines
        // at once.
        QVERIFY(QMetaObject::invokeMethod(m_window, "UserUpdateWithNameSlot", Q_ARG(QString, name),
                                          Q_ARG(JorvVArray, values), Q_ARG(int, index), Q_ARG(int, status),
                                          Q_ARG(QVariant, QVariant("X"))));
    }
    // Double-clicks a publication as the user does.
    void pick(const QString &name)
    {
        auto *list = control<QListWidget>(m_window, "listWidgetPublicationList");
        QListWidgetItem *item = itemNamed(list, name);
        QVERIFY2(item, qPrintable(name));
        // The item has to be in view, otherwise its rectangle lies outside the viewport and the
        // clicks miss it.
        list->scrollToItem(item);
        const QPoint at = list->visualItemRect(item).center();
        // A single click goes first, so the item is already pressed when the double click arrives,
        // as with a real mouse.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // The line without its date and time, which must be in ISO form.
    static QString undated(const QString &line)
    {
        // A date in another form is left in the text, and the comparison with "<date>" then fails,
        // which is how the format is checked.
        static const QRegularExpression date(QStringLiteral(", \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d, "));
        QString text = line;
        return text.replace(date, QStringLiteral(", <date>, "));
    }

private slots:
    void initTestCase()
    {
        m_host = std::make_unique<guitest::TestHostWindow>();
        m_host->show();
        m_cd1 = std::make_unique<FakePublisher>(QStringLiteral("CD1"));
        // Published before the plug-in is loaded, so the values are there when it first follows
        // the profile. The publisher's name goes before each tag: ".Setup.Name" is listed as
        // "CD1.Setup.Name".
        m_cd1->publish({{".Scanner.Profile.Array", {1.5, 2.0, 3.0}}, {".Setup.Name", {QStringLiteral("a")}}});
        m_gui = std::make_unique<GuiPluginInstance>(QString::fromLatin1(Plugin), QStringLiteral("CD1"));
        QVERIFY2(m_gui->isLoaded(), qPrintable(m_gui->errorString()));
        m_window = toolWindow(*m_gui, "LoggerWidget");
        QVERIFY(m_window);
        // The clicks of the later cases need the window's page in front, shown and laid out.
        m_host->tabs()->setCurrentWidget(m_window->parentWidget());
        // The list may fill after loading, so this waits; pick() relies on the entry.
        QTRY_VERIFY(itemNamed(control<QListWidget>(m_window, "listWidgetPublicationList"), "CD1.Setup.Name"));
    }
    void cleanupTestCase()
    {
        // The plug-in instance goes while the publisher and the host window it works with still
        // exist.
        m_gui.reset();
        m_cd1.reset();
        m_host.reset();
    }

    void identityAndPlace()
    {
        // metaData() reads what is embedded in the library file without loading it, so the
        // identity is checked on the file itself, apart from the running instance.
        QPluginLoader file(qEnvironmentVariable("JORV_BUILD_DIR") + QStringLiteral("/plugins/jorv3logger.so"));
        QCOMPARE(file.metaData().value(QStringLiteral("IID")).toString(), QStringLiteral("JorvPlugin.PluginInterface.Logger/3.1"));
        QCOMPARE(file.metaData().value(QStringLiteral("className")).toString(), QStringLiteral("Logger"));
        QCOMPARE(m_gui->plugin()->RequestLocalPluginDesc(), QStringLiteral("General logger"));
        QTabWidget *tabs = m_host->tabs();
        // The tab page is the window's parent, not the window. With six tabs, for example, the
        // page would have index 2.
        QCOMPARE(tabs->indexOf(m_window->parentWidget()), tabs->count() - 4);
        QCOMPARE(tabs->tabText(tabs->count() - 4), QStringLiteral("logger <CD1>"));
    }

    // The instance's profile is followed from the start; its first values are the first line.
    void firstLine()
    {
        QCOMPARE(subscriptions()->count(), 1);
        QCOMPARE(subscriptions()->item(0)->text(), QString::fromLatin1(Profile));
        QTRY_VERIFY(!lines().isEmpty());
        // After name and date comes the number of elements, then the elements; 2.0 is written as
        // "2".
        QCOMPARE(undated(lines().first()), QStringLiteral("CD1.Scanner.Profile.Array, <date>, 3, 1.5, 2, 3"));
    }

    // The whole stored array after an update of part of it.
    void updateLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<JorvVArray>("values");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("line");
        // The profile holds three values; 7 at index 4 makes it five long, and index 3, never set,
        // shows as an empty field. The text tag likewise gets a gap at index 1 between "a" and
        // "b".
        QTest::newRow("double tag grows, every element shown")
            << QString::fromLatin1(Profile) << JorvVArray{7.0} << 4 << "CD1.Scanner.Profile.Array, <date>, 5, 1.5, 2, 3, , 7";
        QTest::newRow("text tag") << "CD1.Setup.Name" << JorvVArray{QStringLiteral("b")} << 2
                                  << "CD1.Setup.Name, <date>, 3, a, , b";
        // Two values from index 2 give 2 + 2 = 4 elements, the first two empty.
        QTest::newRow("first update above index 0, stored once")
            << "CD1.Missing.Array" << JorvVArray{5, 6} << 2 << "CD1.Missing.Array, <date>, 4, , , 5, 6";
    }
    void updateLines()
    {
        QFETCH(QString, name);
        QFETCH(JorvVArray, values);
        QFETCH(int, index);
        QFETCH(QString, line);
        // Three ways to a subscription: the profile already has one, a published name is picked
        // from the list, and "CD1.Missing.Array", which nobody publishes, has to be requested
        // through the slot.
        if (itemNamed(subscriptions(), name) == nullptr) {
            if (itemNamed(control<QListWidget>(m_window, "listWidgetPublicationList"), name))
                pick(name);
            else
                QVERIFY(QMetaObject::invokeMethod(m_window, "CreateSubscription", Q_ARG(QString, name)));
        }
        QVERIFY(itemNamed(subscriptions(), name));
        // Settled before counting, so that a line caused by the new subscription is not taken for
        // this update's line.
        m_cd1->settle();
        const int before = lines().size();
        update(name, values, index);
        QCOMPARE(lines().size(), before + 1);
        QCOMPARE(undated(lines().last()), line);
    }

    void pickedTwiceIsOneSubscription()
    {
        // The text row of updateLines() has already subscribed this name, so neither pick may add
        // an entry.
        pick(QStringLiteral("CD1.Setup.Name"));
        pick(QStringLiteral("CD1.Setup.Name"));
        QCOMPARE(subscriptions()->findItems(QStringLiteral("CD1.Setup.Name"), Qt::MatchExactly).size(), 1);
        QCOMPARE(control<QLineEdit>(m_window, "lineEditType")->text(), QStringLiteral("QString"));
    }

    void noLineWithoutSubscriptionOrPublisher()
    {
        const int before = lines().size();
        // Each of the two updates misses one condition: the first has a subscribed name but status
        // -1, the second status 0 but a name without a subscription.
        update(QString::fromLatin1(Profile), {9.0}, 0, -1);
        update(QStringLiteral("CD1.Other"), {9.0}, 0);
        QCOMPARE(lines().size(), before);
    }

    void cancelSelected()
    {
        // The last row of updateLines() made this subscription. The check also ends the case
        // before the next line would use a null item.
        QVERIFY(itemNamed(subscriptions(), "CD1.Missing.Array"));
        itemNamed(subscriptions(), "CD1.Missing.Array")->setSelected(true);
        QTest::mouseClick(control<QToolButton>(m_window, "toolButtonCancelSubscription"), Qt::LeftButton);
        QVERIFY(!itemNamed(subscriptions(), "CD1.Missing.Array"));
        const int before = lines().size();
        update(QStringLiteral("CD1.Missing.Array"), {1}, 0);
        QCOMPARE(lines().size(), before);
    }

    // A lower maximum keeps the newest lines; 0 lifts the limit.
    void maximumLines()
    {
        // Starts from an empty log, so the counts below are exact.
        QTest::mouseClick(control<QToolButton>(m_window, "toolButtonClearAllLoggingEntries"), Qt::LeftButton);
        QVERIFY(lines().isEmpty());
        // Each update replaces element 0 of the stored "a, , b", so the lines run from "3, 1, , b"
        // to "3, 8, , b"; the checks below therefore compare only the beginning of a line.
        for (int i = 1; i <= 8; ++i)
            update(QStringLiteral("CD1.Setup.Name"), {QString::number(i)}, 0);
        QCOMPARE(lines().size(), 8);
        auto *maximum = control<QSpinBox>(m_window, "spinBoxLoggingEntriesMax");
        maximum->setValue(5);
        const QStringList kept = lines();
        QCOMPARE(kept.size(), 5);
        QVERIFY(undated(kept.first()).startsWith(QStringLiteral("CD1.Setup.Name, <date>, 3, 4")));
        QVERIFY(undated(kept.last()).startsWith(QStringLiteral("CD1.Setup.Name, <date>, 3, 8")));
        QCOMPARE(control<QSpinBox>(m_window, "spinBoxLoggingEntriesUsed")->value(), 5);

        // Without a limit the three new lines join the five kept ones, which makes eight.
        maximum->setValue(0);
        for (int i = 0; i < 3; ++i)
            update(QStringLiteral("CD1.Setup.Name"), {QStringLiteral("x")}, 0);
        QCOMPARE(lines().size(), 8);
        // Leaves ample room for the lines of the case that follows.
        maximum->setValue(10000);
    }

    void screenshot()
    {
        // Sent by the publisher and not by update(), so the values take the whole way through the
        // cloud. Elements 0 to 2 are replaced; the gap at 3 and the 7 at 4 stay.
        m_cd1->update(".Scanner.Profile.Array", {1.25, 2.5, 3.75});
        m_cd1->settle();
        // the stored array is five long since an earlier case
        QTRY_VERIFY(lines().last().endsWith(QStringLiteral("1.25, 2.5, 3.75, , 7")));
        // A fixed size keeps the pictures of different runs comparable.
        m_host->resize(1280, 760);
        QVERIFY(guitest::saveScreenshot(m_host.get(), QStringLiteral("logger")));
    }
};

// The window needs a full QApplication, which this main function creates.
QTEST_MAIN(tst_Logger)
#include "tst_logger.moc"
