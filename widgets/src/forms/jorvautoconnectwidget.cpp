/*
 * Binds the data-bound widgets of a form to tags and undoes that again. AutoConnect reads the
 * saved properties, then visits each widget, resolves its tag names and attaches shared
 * subscriptions from m_subscriptions, and only afterwards starts them. AutoDisconnect, closing and
 * destruction all go through releaseSubscriptions, which detaches the widgets before deleting what
 * they point to. All passes over the widgets use one compile-time list of classes, starting from
 * this widget's parent.
 */
#include "jorvautoconnectwidget.h"

#include <jorvwidgets/jorvanalogplotwidget.h>
#include <jorvwidgets/jorvcheckboxwidget.h>
#include <jorvwidgets/jorvcolormapwidget.h>
#include <jorvwidgets/jorvcomboboxwidget.h>
#include <jorvwidgets/jorvgroupboxwidget.h>
#include <jorvwidgets/jorvhistogramwidget.h>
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
#include <jorvwidgets/jorvwidgetsubscription.h>
#include <jorvwidgets/widgetslogging.h>

#include <jorvcore/base/logtext.h>
#include <jorvcore/plugins/plugininterface.h>
#include <jorvcore/settings/jorvsettings.h>

#include <QtCore/QSettings>
#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>

namespace {

// Walks a list of widget classes at compile time: each step handles the first class and passes the
// rest on.
template <typename... Widgets>
struct Passes;

// The empty list ends the recursion.
template <>
struct Passes<>
{
    template <typename Fn>
    static void run(const QWidget *, Fn &) {}
};

template <typename First, typename... Rest>
struct Passes<First, Rest...>
{
    template <typename Fn>
    static void run(const QWidget *root, Fn &fn)
    {
        // Searches all levels below root. A class derived from another class in the list would be
        // found in both passes, so its widgets would be visited twice.
        const QList<First *> widgets = root->findChildren<First *>();
        // Each class must derive from both QWidget and JorvWidgetBase; fn gets the same object
        // through both bases.
        for (First *widget : widgets)
            fn(static_cast<QWidget *>(widget), static_cast<JorvWidgetBase *>(widget));
        Passes<Rest...>::run(root, fn);
    }
};

// The order in which every pass visits the widget classes.
using AllPasses = Passes<JorvAnalogPlotWidget, JorvCheckBoxWidget, JorvColorMapWidget, JorvComboBoxWidget,
                         JorvGroupBoxWidget, JorvHistogramWidget, JorvLabelWidget, JorvLCDNumberWidget,
                         JorvLineEditWidget, JorvListWidget, JorvNumericWidget, JorvProgressBarWidget,
                         JorvPushButtonWidget, JorvRadioButtonWidget, JorvSliderWidget, JorvTableWidget>;

} // namespace

JorvAutoConnectWidget::JorvAutoConnectWidget(QWidget *parent)
    : QWidget(parent)
{
}

JorvAutoConnectWidget::~JorvAutoConnectWidget()
{
    releaseSubscriptions();
}

template <typename Fn>
void JorvAutoConnectWidget::forEachBoundWidget(Fn fn) const
{
    // Without a parent there is nothing to search, and every pass does nothing.
    if (const QWidget *root = parentWidget())
        AllPasses::run(root, fn);
}

const char *JorvAutoConnectWidget::debugMsgPrefix()
{
    // The pointer is valid only until AutoConnect next assigns the prefix or this widget is
    // destroyed.
    return m_debugPrefix.constData();
}

// Repaints the shown text but leaves existing subscriptions alone; AutoConnect replaces the value
// with its own argument.
void JorvAutoConnectWidget::setPrefix(QString prefix)
{
    m_prefix = prefix;
    update();
}

// With prefix "A.B.C", "^^.X" drops C, then B, and gives "A.X". A prefix without a dot is kept
// whole, so "^.X" under "A" is also "A.X". If no dot follows the carets, as in "^X", the result is
// plain "X" and the prefix plays no part.
QString JorvAutoConnectWidget::resolveTagName(QString name, QString prefix)
{
    while (name.startsWith(QLatin1Char('^'))) {
        const int dot = prefix.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            prefix.truncate(dot);
        name.remove(0, 1);
    }
    if (name.startsWith(QLatin1Char('.')))
        return prefix + name;
    return name;
}

QString JorvAutoConnectWidget::propertiesFileName(const QString &prefix, const QString &pluginName)
{
    // Prefix "A.B" and plug-in "P" give "A.B.P.prop". The joined name is checked as well because
    // it also carries the plug-in's name.
    const QString name = prefix + QLatin1Char('.') + pluginName + QStringLiteral(".prop");
    if (!jvl::IsSafeFileNamePart(prefix) || !jvl::IsSafeFileNamePart(name))
        return QString();
    return name;
}

void JorvAutoConnectWidget::AutoConnect(jvl::PluginInterface *jorvInterface, QString pluginPrefix)
{
    // Returns before any member changes, so an earlier connection stays as it was.
    if (!jorvInterface) {
        qCWarning(jvl::lcWidgets).noquote() << "JorvAutoConnectWidget: *** AutoConnect without a plug-in; nothing is bound";
        return;
    }
    m_plugin = jorvInterface;
    m_prefix = pluginPrefix;
    update();
    const QString pluginName = m_plugin->GetLocalPluginName();
    m_debugPrefix = pluginName.toLocal8Bit() + ':';

    // The prefix comes from outside (a plug-in's arguments): it names a file only once checked.
    m_propertiesFileName = propertiesFileName(m_prefix, pluginName);
    // A refused name costs only the saved properties; the widgets are still bound below.
    if (m_propertiesFileName.isEmpty()) {
        qCWarning(jvl::lcWidgets).noquote() << m_debugPrefix << QStringLiteral("*** widgets properties file refused: prefix <%1> "
                                                                "is not a safe file name part; properties are not kept")
                                                     .arg(jvl::LogSafeText(m_prefix));
    } else {
        qCDebug(jvl::lcWidgets).noquote() << m_debugPrefix << QStringLiteral("widgets properties path: %1").arg(m_propertiesFileName);
        // Must come before the pass, which looks up each widget's saved string.
        readProperties();
    }

    forEachBoundWidget([this](QWidget *widget, JorvWidgetBase *base) {
        const QString objectName = widget->objectName();
        // The object name is the key to the saved string and identifies the widget in messages, so
        // an unnamed widget is not bound.
        if (objectName.isEmpty())
            return;
        const auto saved = m_savedProperties.constFind(objectName);
        // Done first, so that connecting and reading the tag names work on a widget that already
        // has its saved string.
        if (saved != m_savedProperties.constEnd())
            base->loadWidgetProperties(saved.value());
        base->connectWidgetToPluginInterface(m_plugin, this);
        // Subscription i belongs to name i; an empty name leaves its slot unbound without shifting
        // the others.
        for (int i = 0; i < base->getNamesSize(); ++i) {
            const QString name = base->getName(i);
            if (name.isEmpty())
                continue;
            const QString resolved = resolveTagName(name, m_prefix);
            if (i == 0) {
                base->showSubscriptionInvalid(
                    tr("*** object <%1> requesting connection to publisher <%2> ***").arg(objectName, resolved));
            }
            // Widgets naming the same tag share one subscription: ".T" and "A.T" under prefix "A"
            // both resolve to "A.T". It is constructed with the object name of the first widget
            // that asked.
            JorvWidgetSubscription *subscription = m_subscriptions.value(resolved);
            if (!subscription) {
                subscription = new JorvWidgetSubscription(m_plugin, objectName, resolved, 0, 0, parentWidget());
                m_subscriptions.insert(resolved, subscription);
            }
            base->setJorvSubscription(subscription, i);
        }
    });

    // Starts only after the full pass, when every widget sharing a tag is attached, and once per
    // tag. For plug-in "P", prefix "A" and widget name "w" the text passed is "P<A>::w".
    for (JorvWidgetSubscription *subscription : qAsConst(m_subscriptions)) {
        subscription->Subscribe(QVariant(pluginName + QLatin1Char('<') + m_prefix + QStringLiteral(">::")
                                         + subscription->widgetName()));
    }
}

void JorvAutoConnectWidget::readProperties()
{
    jvl::JorvSettings settings(m_propertiesFileName);
    QSettings *file = settings.scfg();
    // The keys are object names, as savePropertiesSlot writes them; an entry without a matching
    // widget is simply never looked up.
    const QStringList keys = file->allKeys();
    for (const QString &key : keys)
        m_savedProperties.insert(key, file->value(key).toString());
}

void JorvAutoConnectWidget::AutoDisconnect()
{
    releaseSubscriptions();
}

void JorvAutoConnectWidget::releaseSubscriptions()
{
    // Includes unnamed widgets, unlike the pass in AutoConnect, and resets only slots that hold a
    // subscription.
    forEachBoundWidget([](QWidget *, JorvWidgetBase *base) {
        for (int i = 0; i < base->jorvSubscriptionCount(); ++i) {
            if (base->getJorvSubscription(i))
                base->setJorvSubscription(nullptr, i);
        }
    });
    qDeleteAll(m_subscriptions);
    // Emptying the map lets this run again, for instance from the destructor after AutoDisconnect,
    // without deleting anything twice.
    m_subscriptions.clear();
}

void JorvAutoConnectWidget::PluginUnloading(PLUGINID pluginId)
{
    // Does nothing before the first AutoConnect or when the unloading plug-in is the one this form
    // was connected with.
    if (!m_plugin || pluginId == m_plugin->GetLocalPluginId())
        return;
    forEachBoundWidget([pluginId](QWidget *widget, JorvWidgetBase *base) {
        // Looks at slot 0 only, the slot whose request AutoConnect announces. The binding itself
        // stays in place; just the widget's display changes.
        JorvWidgetSubscription *first = base->getJorvSubscription(0);
        if (first && first->pubPluginId() == pluginId) {
            base->showSubscriptionInvalid(tr("*** object <%1> lost connection to publisher <%2> ***")
                                              .arg(widget->objectName(), first->getName()));
        }
    });
}

void JorvAutoConnectWidget::savePropertiesSlot(QString widgetProperties)
{
    // Works only when invoked by a widget's signal: the sender's object name becomes the key, and
    // a direct call has no sender and writes nothing.
    const QObject *widget = sender();
    if (!widget || m_propertiesFileName.isEmpty())
        return;
    jvl::JorvSettings settings(m_propertiesFileName);
    settings.scfg()->setValue(widget->objectName(), widgetProperties);
    // Writes the change out at once instead of leaving it pending.
    settings.scfg()->sync();
}

void JorvAutoConnectWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QColor(Qt::blue));
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("AutoConnect Prefix=%1").arg(m_prefix));
}

// Detaches the widgets at closing, without waiting for the destructor.
void JorvAutoConnectWidget::closeEvent(QCloseEvent *event)
{
    releaseSubscriptions();
    event->accept();
}
