/*
 * Turns updates of chosen tags into lines of text. A double click on a publication leads to
 * CreateSubscription, which stores an entry under the tag's name, lists the name and subscribes.
 * Each update then finds its entry by that name, is merged into the entry's array, and LogLine
 * formats the whole array for the log box. The map and the subscription list have to hold the same
 * names, so creating and cancelling always change both.
 */
#include "loggerwidget.h"

#include "logger.h"
#include "ui_loggerwidget.h"

#include <jorvtoolframe/publicationlist.h>
#include <jorvtoolframe/toollogging.h>

#include <jorvlib/conversions.h>
#include <jorvwidgets/jorvwidgetsubscription.h>
#include <jorvwidgets/pubqlistwidgetitem.h>

#include <QtCore/QDateTime>
#include <QtCore/QEvent>

namespace jvl {

LoggerWidget::LoggerWidget(UNIQUID id, QString instance, QStringList, Logger *plugin, QWidget *parent)
    : ToolWindow(plugin, id, std::move(instance), parent), m_ui(std::make_unique<Ui::LoggerWidget>())
{
    setObjectName(QStringLiteral("LoggerWidget_%1").arg(id));
    m_ui->setupUi(this);
    bindPublicationList();
    connect(m_ui->listWidgetPublicationList, &QListWidget::itemDoubleClicked, this, &LoggerWidget::ListItemClickedSlot);
    connect(m_ui->toolButtonCancelSubscription, &QToolButton::clicked, this, &LoggerWidget::CancelSubscriptionSlot);
    connect(m_ui->spinBoxLoggingEntriesMax, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &LoggerWidget::loggingEntriesMaxChangedSlot);
    // Comes last because it adds to the list widget, and its first update may write to the log box
    // at once; both exist only after setupUi.
    CreateSubscription(instanceName() + QStringLiteral(".Scanner.Profile.Array"));
}

LoggerWidget::~LoggerWidget()
{
    for (auto &named : m_subscriptions)
        release(named.second);
}

// Leaves an emptied entry in the map, so the caller must erase it or be about to destroy the map.
// Call it only for an entry that still has its subscription.
void LoggerWidget::release(Entry &entry)
{
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "cancelling subscription:" << objectText(entry.subscription.get());
    // Cut before the reset, so that nothing emitted while the subscription is destroyed reaches
    // this window.
    disconnect(entry.subscription.get(), nullptr, this, nullptr);
    entry.subscription.reset();
    entry.values.reset();
}

bool LoggerWidget::isSubscribedName(const QString &name) const
{
    return m_subscriptions.count(name) > 0;
}

bool LoggerWidget::CreateSubscription(QString name)
{
    // The list widget decides whether a name is taken. The match is exact and case-sensitive, as
    // are the keys of the map.
    if (!m_ui->listWidgetSubscriptionList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        return false;
    auto subscription = std::make_unique<JorvWidgetSubscription>(plugin(), QStringLiteral("null"), name, 0, 0, nullptr);
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "created subscription:" << objectText(subscription.get());
    connect(subscription.get(), &JorvWidgetSubscription::UserUpdateWithNameSignal, this,
            &LoggerWidget::UserUpdateWithNameSlot);
    // Kept as a raw pointer because the next line moves ownership into the map and leaves the
    // local one empty.
    JorvWidgetSubscription *made = subscription.get();
    m_subscriptions[name] = Entry{std::move(subscription), nullptr};
    m_ui->listWidgetSubscriptionList->addItem(name);
    // The entry exists first: the initial values may arrive during the call.
    made->Subscribe(QStringLiteral("logger::"));
    return true;
}

void LoggerWidget::ListItemClickedSlot(QListWidgetItem *item)
{
    // The type check is what makes the cast below valid.
    if (!item || item->type() != PubQListWidgetItem::ItemType)
        return;
    auto *publication = static_cast<PubQListWidgetItem *>(item);
    // A name that is listed already skips this block, and its properties are shown as the item
    // holds them.
    if (CreateSubscription(publication->text())) {
        const JorvWidgetSubscription *subscription = m_subscriptions.at(publication->text()).subscription.get();
        // The publisher's own word once it has answered; until then the notice's.
        if (subscription->pubPluginId() != 0 || subscription->pubEntryId() != 0) {
            publication->pluginId = PLUGINID(subscription->pubPluginId());
            publication->entryId = JORVID(subscription->pubEntryId());
            publication->property = subscription->pubProperty();
        }
    }
    publications()->showProperties(publication);
}

void LoggerWidget::CancelSubscription(QString name)
{
    auto it = m_subscriptions.find(name);
    if (it == m_subscriptions.end())
        return;
    release(it->second);
    m_subscriptions.erase(it);
    // findItems returns a list of its own, so items can be deleted during the loop; deleting an
    // item also takes it out of the widget.
    for (QListWidgetItem *item : m_ui->listWidgetSubscriptionList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive)) {
        qCDebug(lcTool()).noquote() << debugMsgPrefix() << "deleting subscription list item:" << item->text();
        delete item;
    }
}

void LoggerWidget::CancelSubscriptionSlot()
{
    // The names are copied first, because CancelSubscription deletes the very items the selection
    // points to.
    QStringList names;
    for (const QListWidgetItem *item : m_ui->listWidgetSubscriptionList->selectedItems())
        names << item->text();
    for (const QString &name : qAsConst(names))
        CancelSubscription(name);
    m_ui->listWidgetSubscriptionList->setCurrentItem(nullptr);
}

QString LoggerWidget::LogLine(const QString &name, const QDateTime &when, const JorvVArray &values, bool doubles)
{
    QString line = QStringLiteral("%1, %2, %3").arg(name, when.toString(Qt::ISODate)).arg(values.size());
    for (const QVariant &element : values) {
        // Stays false for tags that are not doubles and for elements that do not convert, so both
        // fall back to the element's text.
        bool ok = false;
        const double value = doubles ? element.toDouble(&ok) : 0.0;
        line += QStringLiteral(", ") + (ok ? Conversions::Double2QString(value, 5) : element.toString());
    }
    return line;
}

void LoggerWidget::UserUpdateWithNameSlot(QString name, JorvVArray varray, int index, int publisherStatus, QVariant)
{
    auto it = m_subscriptions.find(name);
    // Drops updates for a name cancelled meanwhile, those with publisher status -1 and those with
    // a negative index, which would write before the array's start.
    if (it == m_subscriptions.end() || publisherStatus == -1 || index < 0)
        return;
    Entry &entry = it->second;
    // The first update fills only its own window: values before it stay empty until they come.
    if (!entry.values)
        entry.values = std::make_unique<JorvVArray>();
    JorvVArray &stored = *entry.values;
    // Added in 64 bits so that a large index cannot overflow. With 3 values stored, an update of 2
    // at index 5 ends at 7: the array grows to 7 and elements 3 and 4 stay empty. It never
    // shrinks.
    const qint64 end = qint64(index) + varray.size();
    if (end > stored.size())
        stored.resize(int(end));
    for (int i = 0; i < varray.size(); ++i)
        stored[index + i] = varray.at(i);
    const bool doubles = entry.subscription->pubType() == QVariant::Double;
    m_ui->plainTextEditLogging->appendPlainText(LogLine(name, QDateTime::currentDateTime(), stored, doubles));
}

void LoggerWidget::loggingEntriesMaxChangedSlot(int value)
{
    if (m_ui->plainTextEditLogging->maximumBlockCount() == value)
        return;
    qCDebug(lcTool()).noquote() << debugMsgPrefix()
                                << QStringLiteral("maximum number of logging entries changed: %1").arg(value);
    // When the new limit is below the present number of lines, Qt removes the oldest at once.
    m_ui->plainTextEditLogging->setMaximumBlockCount(value);
}

void LoggerWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Has to follow retranslateUi, which puts the translated texts into the widgets, so that
        // the template is read in the new language.
        publications()->readCountTemplate();
    }
    ToolWindow::changeEvent(event);
}

} // namespace jvl
