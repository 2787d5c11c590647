/*
 * Runs a plug-in's form against a fake publisher and drives it the way a user would. BoundForm
 * publishes the tags, loads the plug-in and settles, so a test starts with a form that already
 * shows its initial values. The free functions then imitate user input by emitting signals or
 * sending events directly, and read texts back for comparison. Writes caused by that input end up
 * in the publisher, where verifyOneWrite and boolWrites examine them.
 */
#include "boundform.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFocusEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QtTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableWidget>

#include <algorithm>

namespace guitest {

BoundForm::BoundForm(const QString &pluginFile, const QString &instance, const QList<FakeTag> &tags)
    : m_publisher(std::make_unique<FakePublisher>(instance))
{
    // The tags exist before the plug-in is loaded, so the form finds them when it binds. The
    // settle at the end then delivers their first values to it.
    m_publisher->publish(tags);
    m_gui = std::make_unique<GuiPluginInstance>(pluginFile, instance);
    if (!m_gui->isLoaded())
        qWarning("%s not loaded: %s", qPrintable(pluginFile), qPrintable(m_gui->errorString()));
    m_publisher->settle();
}

BoundForm::~BoundForm()
{
    // The form goes first, while the tags it is bound to still exist.
    m_gui.reset();
    m_publisher.reset();
}

QWidget *BoundForm::form() const
{
    return m_gui->widget();
}

void BoundForm::showPage(const char *tabWidget, const char *page, QSize windowSize, const char *subTabWidget,
                         int subPage)
{
    // the host shows the form's page of its own tab widget
    QWidget *child = form();
    // Climbs from the form to its window. Since child is the widget directly below parent, it is
    // the one a stack holds as a page. A QTabWidget keeps its pages in such a stack too.
    for (QWidget *parent = child->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(parent))
            stack->setCurrentWidget(child);
    }
    find<QTabWidget>(tabWidget)->setCurrentWidget(find<QWidget>(page));
    if (subTabWidget)
        find<QTabWidget>(subTabWidget)->setCurrentIndex(subPage);
    form()->window()->resize(windowSize);
    QApplication::processEvents();
}

void BoundForm::publish(const char *suffix, const JorvVArray &values, int index)
{
    m_publisher->update(QString::fromLatin1(suffix), values, index);
    m_publisher->settle();
}

std::unique_ptr<TestHostWindow> makeHost()
{
    auto host = std::make_unique<TestHostWindow>();
    host->resize(1200, 1100);
    host->show();
    return host;
}

void choose(QComboBox *combo, int index)
{
    // QComboBox emits activated only for user interaction, not for setCurrentIndex, so the signal
    // is emitted by hand, even if the index was already current.
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

QString pageHeaderFault(const QWidget *page, const QString &title, const QString &customer)
{
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    if (std::none_of(labels.begin(), labels.end(), [&](QLabel *label) { return label->text() == title; }))
        return QStringLiteral("%1: no title \"%2\"").arg(page->objectName(), title);
    // The name pattern must match exactly one label at any depth below the page. Two matches, for
    // instance, are reported as "2 customer-name labels" before any text is compared.
    const QList<QLabel *> customers =
        page->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^jorvLabel.*CustomerName$")));
    if (customers.size() != 1)
        return QStringLiteral("%1: %2 customer-name labels").arg(page->objectName()).arg(customers.size());
    if (customers.first()->text() != customer)
        return QStringLiteral("%1: customer \"%2\"").arg(page->objectName(), customers.first()->text());
    return QString();
}

void typeAndLeave(QLineEdit *field, const QString &text)
{
    field->setFocus(Qt::OtherFocusReason);
    // A null text skips the change, while an empty but non-null one clears the field.
    if (!text.isNull())
        field->setText(text);
    // The event is sent straight to the field, so its focus-out handling runs without another
    // widget having to take the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

void editCell(QTableWidget *table, int row, int column, const QString &text)
{
    emit table->cellClicked(row, column);
    emit table->cellPressed(row, column);
    table->setCurrentCell(row, column);
    // The cell must already have an item, because item() returns null for a cell without one.
    table->item(row, column)->setText(text);
}

QStringList headerTexts(QTableWidget *table, Qt::Orientation orientation)
{
    QStringList texts;
    const int n = orientation == Qt::Horizontal ? table->columnCount() : table->rowCount();
    for (int i = 0; i < n; ++i) {
        QTableWidgetItem *item = orientation == Qt::Horizontal ? table->horizontalHeaderItem(i)
                                                               : table->verticalHeaderItem(i);
        // A missing header item still adds an empty text, so list positions match the section
        // numbers.
        texts.append(item ? item->text() : QString());
    }
    return texts;
}

void verifyOneWrite(FakePublisher &publisher, const QString &name, int index, const QVariant &value)
{
    QVERIFY(publisher.waitForWrites(1));
    // Waiting ends at the first write. Settling lets a surplus one arrive, so the size check below
    // can catch it.
    publisher.settle();
    const QList<WriteRequest> writes = publisher.writes();
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().name, name);
    QCOMPARE(writes.first().index, index);
    QCOMPARE(writes.first().values.size(), 1);
    QCOMPARE(writes.first().values.at(0), value);
}

QStringList columnTexts(QTableWidget *table)
{
    QStringList texts;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QTableWidgetItem *cell = table->item(r, 0);
        texts.append(cell ? cell->text() : QString());
    }
    return texts;
}

QList<bool> boolWrites(const QList<WriteRequest> &writes)
{
    QList<bool> values;
    for (const WriteRequest &write : writes)
        values.append(write.values.value(0).toBool());
    return values;
}

void sendMouse(QWidget *target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // Local and global position both come from the rounded point, so they agree: (2.6, 3.2) is
    // sent as (3, 3).
    const QPoint point = pos.toPoint();
    QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace guitest
