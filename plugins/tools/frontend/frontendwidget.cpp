/*
 * Drives the tag browser's window: a click on a listed name leads to CreateSubscription, which
 * replaces the current subscription, and updates come back through UserUpdateWithNameSlot as a
 * line of text. The table and the plot in the form share that one subscription, so they are
 * detached before it is released. Separate plot and table windows are kept in two lists until
 * their closing signal or the destructor removes them. The title is put together from a base, the
 * subscribed name and the time; a timer refreshes the time, and a language change rebuilds the
 * base.
 */
#include "frontendwidget.h"

#include "datawindows.h"
#include "frontend.h"
#include "ui_frontendwidget.h"

#include <jorvtoolframe/publicationlist.h>
#include <jorvtoolframe/toollogging.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/base/timescale.h>
#include <jorvwidgets/jorvwidgetsubscription.h>
#include <jorvwidgets/pubqlistwidgetitem.h>

#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QLocale>
#include <QtWidgets/QHeaderView>

namespace jvl {

namespace {

const int TitlePeriodMs = 1000;

// Checks the item's type before the cast, since static_cast itself checks nothing; gives null for
// no item or one of another type.
PubQListWidgetItem *publicationItem(QListWidgetItem *item)
{
    return item && item->type() == PubQListWidgetItem::ItemType ? static_cast<PubQListWidgetItem *>(item) : nullptr;
}

} // namespace

FrontEndWidget::FrontEndWidget(UNIQUID id, QString instance, QStringList, FrontEnd *plugin, QWidget *parent)
    : ToolWindow(plugin, id, std::move(instance), parent), m_ui(std::make_unique<Ui::FrontEndWidget>())
{
    setObjectName(QStringLiteral("FrontEndWidget_%1").arg(id));
    m_ui->setupUi(this);
    // Read after setupUi, which sets the bare title. With the title "frontend tag browser" and
    // instance CD1 the base becomes "frontend tag browser<CD1>" and two blanks.
    m_titleBase = baseTitle();
    m_subscriptionTitle = m_titleBase;
    bindPublicationList();

    connect(m_ui->listWidgetRemotePublicationList, &QListWidget::itemClicked, this,
            &FrontEndWidget::slot_remoteItemClicked);
    connect(m_ui->listWidgetPublicationList, &QListWidget::itemClicked, this, &FrontEndWidget::ListItemClickedSlot);
    connect(m_ui->pushButtonUnSubscribe, &QPushButton::pressed, this, &FrontEndWidget::CancelSubscription);
    connect(m_ui->pushButtonDataPlot, &QPushButton::pressed, this, &FrontEndWidget::CreateDataPlot);
    connect(m_ui->pushButtonDataTable, &QPushButton::pressed, this, &FrontEndWidget::CreateDataTable);
    connect(&m_titleTimer, &QTimer::timeout, this, &FrontEndWidget::windowTitleUpdateSlot);
    m_titleTimer.start(ScaledInterval(TitlePeriodMs));
}

FrontEndWidget::~FrontEndWidget()
{
    m_titleTimer.stop();
    if (m_subscription) {
        qCDebug(lcTool()).noquote() << debugMsgPrefix() << "released subscription:" << objectText(m_subscription.get());
        m_ui->jorvTableValues->setJorvSubscription(nullptr, 0);
        m_ui->jorvAnalogPlot->setJorvSubscription(nullptr, 0);
        m_subscription.reset();
    }
    // These windows have no parent, so no parent would delete them. A delete does not run
    // closeEvent, so no closing slot changes the list during the loop.
    for (DataPlot *plot : qAsConst(m_plots)) {
        qCDebug(lcTool()).noquote() << debugMsgPrefix() << "deleting data plot:" << objectText(plot);
        delete plot;
    }
    for (DataTable *table : qAsConst(m_tables)) {
        qCDebug(lcTool()).noquote() << debugMsgPrefix() << "deleting data table:" << objectText(table);
        delete table;
    }
}

QString FrontEndWidget::baseTitle() const
{
    return windowTitle() + QLatin1Char('<') + instanceName() + QStringLiteral(">  ");
}

QString FrontEndWidget::subscribedName() const
{
    return m_subscription ? m_subscription->getName() : QString();
}

bool FrontEndWidget::isSubscribedName(const QString &name) const
{
    return m_subscription && m_subscription->getName() == name;
}

void FrontEndWidget::windowTitleUpdateSlot()
{
    const QString now = QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat));
    // The timer ticks more often than a short date and time normally changes, so a tick with
    // nothing new ends here.
    if (now == m_timeText)
        return;
    setWindowTitle(m_subscriptionTitle + now);
    auto retitle = [this, &now](QWidget *window) {
        // A data window keeps the name it was opened with, so just the old time is cut out and the
        // new one appended. m_timeText has to hold the old text until both loops are done.
        QString title = window->windowTitle();
        if (!m_timeText.isEmpty())
            title.remove(m_timeText);
        window->setWindowTitle(title + now);
    };
    for (DataPlot *plot : qAsConst(m_plots))
        retitle(plot);
    for (DataTable *table : qAsConst(m_tables))
        retitle(table);
    m_timeText = now;
}

void FrontEndWidget::slot_UserNewRemotePublication(UNIQUID uniqueId, QString src, QString name,
                                                   UserDataProperty property, bool status)
{
    if (!concerns(uniqueId))
        return;
    const QString key = name + QLatin1Char(':') + src;
    // take gives null for an unknown key, and deleting null does nothing. A repeated notice thus
    // replaces its item, a withdrawal removes it, and the same name from two sources keeps two
    // items.
    delete m_remoteItems.take(key);
    if (status)
        m_remoteItems.insert(key, new PubQListWidgetItem(name, src, property, m_ui->listWidgetRemotePublicationList));
}

void FrontEndWidget::ListItemClickedSlot(QListWidgetItem *item)
{
    PubQListWidgetItem *publication = publicationItem(item);
    if (!publication)
        return;
    // The name is read from the subscription field, not from the item; the property serves to
    // shape the table.
    CreateSubscription(&publication->property);
    // The publisher's own word once it has answered; until then the notice's.
    if (m_subscription->pubPluginId() != 0 || m_subscription->pubEntryId() != 0) {
        publication->pluginId = PLUGINID(m_subscription->pubPluginId());
        publication->entryId = JORVID(m_subscription->pubEntryId());
        publication->property = m_subscription->pubProperty();
    }
    publications()->showProperties(publication);
}

void FrontEndWidget::slot_remoteItemClicked(QListWidgetItem *item)
{
    PubQListWidgetItem *publication = publicationItem(item);
    if (!publication)
        return;
    m_ui->lineEditRemotePublicationSelected->setText(publication->name);
    CreateSubscription(&publication->property);
    publications()->showProperties(publication, false);
}

void FrontEndWidget::CreateSubscription(UserDataProperty *property)
{
    // Cancelled first, so the table and the plot have let go of the old subscription before the
    // new one takes its place.
    CancelSubscription();
    const QString name = m_ui->lineEditSubscription->text();
    m_subscriptionTitle = m_titleBase + QLatin1Char('<') + name + QStringLiteral(">  ");
    setWindowTitle(m_subscriptionTitle + m_timeText);

    m_subscription = std::make_unique<JorvWidgetSubscription>(plugin(), QStringLiteral("null"), name, 0, 0, nullptr);
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "created subscription:" << objectText(m_subscription.get());

    JorvTableWidget *table = m_ui->jorvTableValues;
    table->setJorvSubscription(m_subscription.get(), 0);
    if (QHeaderView *header = table->horizontalHeader())
        header->setDefaultAlignment(Qt::AlignLeft);
    if (property)
        ShapeTable(table, *property);
    m_ui->jorvAnalogPlot->setJorvSubscription(m_subscription.get(), 0);
    m_ui->jorvAnalogPlot->setName(name, 0);
    // Connected, like the widgets above, before Subscribe, so that the first update is not missed.
    connect(m_subscription.get(), &JorvWidgetSubscription::UserUpdateWithNameSignal, this,
            &FrontEndWidget::UserUpdateWithNameSlot);
    m_subscription->Subscribe(QStringLiteral("frontend::") + table->objectName());
}

void FrontEndWidget::CancelSubscription()
{
    if (m_subscription) {
        qCDebug(lcTool()).noquote() << debugMsgPrefix() << "released subscription:" << objectText(m_subscription.get());
        m_ui->jorvTableValues->setJorvSubscription(nullptr, 0);
        m_ui->jorvAnalogPlot->setJorvSubscription(nullptr, 0);
        // Cut before the reset, so that releasing the subscription cannot call back into this
        // window.
        disconnect(m_subscription.get(), nullptr, this, nullptr);
        m_subscription.reset();
    }
    // Runs without a subscription too; when CreateSubscription calls this, the text stands until
    // the first update.
    m_ui->textEditValues->setText(tr("gone..."));
    m_ui->jorvTableValues->clearJorvTable();
}

void FrontEndWidget::UserUpdateWithNameSlot(QString name, JorvVArray i1, int index, int publisherStatus,
                                            QVariant updateSource)
{
    const QString source = updateSource.toString();
    QString text;
    if (!m_subscription) {
        text = QStringLiteral("%1 <\"%2\"> : unsubscribed publisher").arg(name, source);
    } else if (publisherStatus == -1) {
        text = QStringLiteral("%1 <\"%2\"> : publisher down").arg(m_subscription->getName(), source);
    } else {
        // The range starts at the update's first index: index 2 with three values gives [2..4].
        text = QStringLiteral("%1 [%2..%3] <\"%4\"> ")
                   .arg(m_subscription->getName())
                   .arg(index)
                   .arg(index + i1.size() - 1)
                   .arg(source);
        for (int i = 0; i < i1.size(); ++i)
            text += (i == 0 ? QStringLiteral("= ") : QStringLiteral(", ")) + i1.at(i).toString();
    }
    m_ui->textEditValues->setText(text);
    m_ui->lineEditUpdateSource->setText(source);
}

void FrontEndWidget::showDataWindow(QWidget *window, int width, int height)
{
    window->resize(width, height);
    window->setWindowTitle(m_subscriptionTitle + m_timeText);
    window->setWindowIcon(windowIcon());
    window->show();
}

void FrontEndWidget::CreateDataPlot()
{
    // Takes the name from the field as it stands, whereas CreateDataTable takes it from the
    // current subscription.
    auto *plot = new DataPlot(plugin(), m_ui->lineEditSubscription->text(), 0, 0, nullptr);
    m_plots.append(plot);
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "opening data plot:" << objectText(plot);
    connect(plot, &DataPlot::DataPlotClosingSignal, this, &FrontEndWidget::DataPlotClosingSlot);
    showDataWindow(plot, 700, 400);
}

void FrontEndWidget::CreateDataTable()
{
    QString name;
    UserDataProperty property;
    if (m_subscription) {
        name = m_subscription->getName();
        property = m_subscription->pubProperty();
    }
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "nbrRows:" << property.rows << "nbrCols:" << property.columns;
    auto *table = new DataTable(plugin(), name, &property, 0, 0, nullptr);
    m_tables.append(table);
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "opening data table:" << objectText(table);
    connect(table, &DataTable::DataTableClosingSignal, this, &FrontEndWidget::DataTableClosingSlot);
    // A single value needs one line, so 30 pixels; a row of several columns is shown as a column
    // and gets 400 like a matrix.
    const int height = property.rows > 1 ? 400 : property.columns <= 1 ? 30 : 400;
    showDataWindow(table, 300, height);
}

// A closed window has ended its display; it goes now, and its subscription with it.
void FrontEndWidget::DataPlotClosingSlot(DataPlot *plot)
{
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "closing data plot:" << objectText(plot);
    // Deleted later, because the signal comes from inside the plot's own closeEvent, which goes on
    // afterwards. A plot no longer in the list is left alone, so it is not scheduled twice.
    if (m_plots.removeOne(plot))
        plot->deleteLater();
}

void FrontEndWidget::DataTableClosingSlot(DataTable *table)
{
    qCDebug(lcTool()).noquote() << debugMsgPrefix() << "closing data table:" << objectText(table);
    if (m_tables.removeOne(table))
        table->deleteLater();
}

void FrontEndWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        // Cut off by the old base's length, before the base is replaced: with CD1.Setup.NbrZones
        // subscribed this keeps "<CD1.Setup.NbrZones>" and its blanks. baseTitle works here
        // because retranslateUi has just restored the bare title.
        const QString subscribed = m_subscriptionTitle.mid(m_titleBase.size());
        m_titleBase = baseTitle();
        m_subscriptionTitle = m_titleBase + subscribed;
        // The form's set-up put the bare title back.
        setWindowTitle(m_subscriptionTitle + m_timeText);
        windowTitleUpdateSlot();
        // The translated form has a new count text, which the publication list has to pick up.
        publications()->readCountTemplate();
    }
    ToolWindow::changeEvent(event);
}

} // namespace jvl
