/*
 * Sets up the plot and table windows that each show one tag through a subscription of their own.
 * The constructor attaches the subscription to the widget and then subscribes, so the display is
 * in place when data arrives. Closing detaches the display and signals the owner, while the
 * subscription object lives on until the window is deleted.
 */
#include "datawindows.h"

#include <jorvwidgets/jorvwidgetsubscription.h>

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHeaderView>

namespace jvl {

namespace {

// The subscriber text of the browser's plot and table windows.
const char *const WindowSubscriber = "NULL";

} // namespace

void ShapeTable(JorvTableWidget *table, const UserDataProperty &property)
{
    // A tag of 1 row and 5 columns is swapped and has no header, 5 rows and 1 column stay as they
    // are without one, and 3 rows and 4 columns stay as they are with one.
    table->setSwapRowsAndColumns(property.rows <= 1 && property.columns > 1);
    if (QHeaderView *header = table->horizontalHeader())
        header->setVisible(property.rows > 1 && property.columns > 1);
}

DataPlot::DataPlot(PluginInterface *plugin, QString name, int index, int count, QWidget *parent)
    : JorvAnalogPlotWidget(parent)
    , m_subscription(std::make_unique<JorvWidgetSubscription>(plugin, QStringLiteral("null"), name, index, count,
                                                              nullptr))
{
    setColor(Qt::blue);
    setName(name, 0);
    setJorvSubscription(m_subscription.get(), 0);
    m_subscription->Subscribe(QString::fromLatin1(WindowSubscriber));
}

DataPlot::~DataPlot()
{
    // Members are destroyed before the base class part, so the widget must let go of the
    // subscription here.
    setJorvSubscription(nullptr, 0);
}

void DataPlot::closeEvent(QCloseEvent *event)
{
    setJorvSubscription(nullptr, 0);
    // The receiver must not delete the window inside this signal, because the base class still
    // handles the event afterwards.
    emit DataPlotClosingSignal(this);
    JorvAnalogPlotWidget::closeEvent(event);
}

DataTable::DataTable(PluginInterface *plugin, QString name, const UserDataProperty *property, int index, int count,
                     QWidget *parent)
    : JorvTableWidget(parent)
    , m_subscription(std::make_unique<JorvWidgetSubscription>(plugin, QStringLiteral("null"), name, index, count,
                                                              nullptr))
{
    setName(name, 0);
    setTableEditable(true);
    if (QHeaderView *header = horizontalHeader()) {
        header->setDefaultSectionSize(50);
        header->setStretchLastSection(true);
        header->setDefaultAlignment(Qt::AlignLeft);
    }
    if (property)
        ShapeTable(this, *property);
    if (QHeaderView *header = verticalHeader())
        header->setDefaultSectionSize(22);
    setJorvSubscription(m_subscription.get(), 0);
    m_subscription->Subscribe(QString::fromLatin1(WindowSubscriber));
}

DataTable::~DataTable()
{
    setJorvSubscription(nullptr, 0);
}

void DataTable::closeEvent(QCloseEvent *event)
{
    setJorvSubscription(nullptr, 0);
    emit DataTableClosingSignal(this);
    JorvTableWidget::closeEvent(event);
}

} // namespace jvl
