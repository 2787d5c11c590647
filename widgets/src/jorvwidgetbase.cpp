/*
 * Binds a Qt widget to tag subscriptions and gives it the shared steps for showing and writing
 * their values. Binding a slot connects the subscription's update signal to the widget's own
 * userUpdate slot, so data reaches the derived class directly; the helpers here cut the update to
 * the window, pick an element, turn it into text and colour the widget by publisher status. Edits
 * go the other way: typed text is converted to the publication type of slot 0 and sent through
 * that slot's subscription. The valid and invalid displays share a saved palette, which has to be
 * captured before the widget turns red.
 */
#include <jorvwidgets/jorvwidgetbase.h>

#include <jorvwidgets/jorvwidgetsubscription.h>
#include <jorvwidgets/widgetslogging.h>

#include <jorvcore/plugins/plugininterface.h>
#include <jorvlib/conversions.h>

#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtGui/QKeyEvent>

#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QWidget>

#include <cmath>
#include <limits>

// The widget's palette is read here, so its Qt class must already be constructed; that is why a
// derived widget lists the Qt class as its first base.
JorvWidgetBase::JorvWidgetBase(QWidget *widget, QPalette::ColorRole role)
    : m_widget(widget)
    , m_savedPalette(widget->palette())
    , m_colourRole(role)
{
    m_savedStatusColour = m_savedPalette.color(m_colourRole);
}

JorvWidgetBase::~JorvWidgetBase() = default;

// Reads the saved palette, not the one on screen: while the widget is red this still gives the
// normal colour.
QColor JorvWidgetBase::statusColor()
{
    return m_savedPalette.color(m_colourRole);
}

void JorvWidgetBase::setStatusColor(QColor colour)
{
    // Starting from the saved palette rather than the current one means that successive status
    // colours replace each other and the saved colours stay untouched.
    QPalette palette = m_savedPalette;
    palette.setBrush(QPalette::All, m_colourRole, QBrush(colour, Qt::SolidPattern));
    // Most styles paint a widget's background role only when asked to fill it; the
    // status colour must show whatever the style.
    if (m_colourRole == m_widget->backgroundRole())
        m_widget->setAutoFillBackground(true);
    m_widget->setPalette(palette);
    // A table or list paints its cells on its viewport. Under a style sheet (the host's tab
    // widget has one) the viewport holds a palette of its own, taken when it was polished,
    // which the area's palette no longer reaches: it gets the colour itself, or it would keep
    // whatever colour it was polished in.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_widget)) {
        QWidget *viewport = area->viewport();
        // Only the one role changes in the viewport's own palette; its other colours stay as they
        // were.
        QPalette shown = viewport->palette();
        shown.setBrush(QPalette::All, m_colourRole, QBrush(colour, Qt::SolidPattern));
        viewport->setPalette(shown);
    }
}

void JorvWidgetBase::loadWidgetProperties(QString)
{
}

// Called while the slot still holds the old subscription and its signal is still connected, but
// after the name has been cleared.
void JorvWidgetBase::disconnectingFromSubscription(JorvWidgetSubscription *)
{
}

// Called once the slot holds the new subscription and its name is set, but before its signal is
// connected, so an override can prepare before updates arrive.
void JorvWidgetBase::connectingToSubscription(JorvWidgetSubscription *)
{
}

void JorvWidgetBase::setJorvSubscription(JorvWidgetSubscription *subscription, int index)
{
    if (index < 0)
        return;
    // Slots may be bound in any order: binding index 2 in an empty list leaves 0 and 1 as null.
    while (m_subscriptions.size() <= index)
        m_subscriptions.append(nullptr);
    JorvWidgetSubscription *old = m_subscriptions.at(index);
    // Binding the same subscription again must stop here, since a second connect would deliver
    // each update twice.
    if (old == subscription)
        return;
    if (old) {
        setName(QString(), index);
        disconnectingFromSubscription(old);
        QObject::disconnect(old, SIGNAL(UserUpdateWithNameSignal(QString,JorvVArray,int,int,QVariant)),
                            m_widget, SLOT(userUpdate(QString,JorvVArray,int,int,QVariant)));
    }
    m_subscriptions[index] = subscription;
    if (!subscription)
        return;
    setName(subscription->getName(), index);
    connectingToSubscription(subscription);
    // The connection is made by signature text because this base knows the widget only as a
    // QWidget; the derived class must declare a userUpdate slot with exactly these parameters.
    QObject::connect(subscription, SIGNAL(UserUpdateWithNameSignal(QString,JorvVArray,int,int,QVariant)),
                     m_widget, SLOT(userUpdate(QString,JorvVArray,int,int,QVariant)), Qt::AutoConnection);
}

JorvWidgetSubscription *JorvWidgetBase::getJorvSubscription(int index) const
{
    if (index < 0 || index >= m_subscriptions.size())
        return nullptr;
    return m_subscriptions.at(index);
}

// Keeps the overlap of update and window and moves index to its first element. With a window at 2
// of 3 elements, an update of 10 values at 0 becomes elements 2 to 4 with index 2; an update
// starting at 4 keeps only element 4 with index 4. Without overlap the result is 0 and values is
// empty.
int JorvWidgetBase::checkJorvUpdate(JorvVArray &values, int &index) const
{
    const int wi = getIndex();
    int wc = getCount();
    const int n = values.size();
    if (wi <= 0 && wc <= 0)
        return n;
    // No count means an open window that ends where the update ends. An update lying wholly before
    // the window makes this negative, and the loop below then keeps nothing.
    if (wc <= 0)
        wc = n + index - wi;

    // Positions both in the update [index, index + n) and in the window [wi, wi + wc).
    const qint64 first = qMax<qint64>(index, wi);
    const qint64 end = qMin<qint64>(qint64(index) + n, qint64(wi) + wc);
    JorvVArray kept;
    for (qint64 p = first; p < end; ++p)
        kept.append(values.at(int(p - index)));
    index = qMax(index, wi);
    values = kept;
    return values.size();
}

void JorvWidgetBase::showSubscriptionValid(int index)
{
    if (JorvWidgetSubscription *subscription = getJorvSubscription(index)) {
        m_widget->setToolTip(subscription->pubToolTip());
        m_statusWhatsThis = subscription->pubWhatsThis(m_widget->objectName());
        m_widget->setWhatsThis(m_statusWhatsThis);
    }
    // Sets the viewport's colour back as well, which the palette call below does not do; that call
    // then restores the widget's complete saved palette.
    setStatusColor(m_savedStatusColour);
    m_widget->setPalette(m_savedPalette);
    m_shownInvalid = false;
}

void JorvWidgetBase::showSubscriptionInvalid(int index)
{
    JorvWidgetSubscription *subscription = getJorvSubscription(index);
    if (!subscription)
        return;
    const QString text = QObject::tr("*** publisher <") + subscription->getName()
        + QObject::tr("> down ***");
    showSubscriptionInvalid(text);
}

void JorvWidgetBase::showSubscriptionInvalid(QString text)
{
    // A designer names the widget's help page in its what's-this; take it over before
    // the first status text replaces the what's-this. A what's-this shown here (a status,
    // a publisher's description) is never a help link, whatever it names.
    const QString whatsThis = m_widget->whatsThis();
    if (m_helpLink.isEmpty() && whatsThis != m_statusWhatsThis
        && whatsThis.contains(QLatin1String(".htm"), Qt::CaseSensitive))
        m_helpLink = whatsThis;
    if (!text.isEmpty()) {
        m_widget->setToolTip(text);
        m_widget->setWhatsThis(text);
        m_statusWhatsThis = text;
    }
    // Only the first of several "down" displays in a row sees the colours a valid display
    // restores; a later one would save the red.
    if (!m_shownInvalid) {
        // The palette must be saved first, because statusColor() reads its answer from it.
        m_savedPalette = m_widget->palette();
        m_savedStatusColour = statusColor();
        m_shownInvalid = true;
    }
    setStatusColor(QColor(Qt::red));
}

// Either pointer may be null to skip its connection. The signals are looked up by text at run
// time, so the widget's class has to declare both under these names.
void JorvWidgetBase::connectWidgetToPluginInterface(jvl::PluginInterface *plugin, QWidget *autoConnect)
{
    if (plugin)
        QObject::connect(m_widget, SIGNAL(setHelpHyperLinkSignal(const QString&)),
                         plugin, SLOT(setHelpHyperLinkSlot(const QString&)), Qt::AutoConnection);
    if (autoConnect)
        QObject::connect(m_widget, SIGNAL(savePropertiesSignal(const QString&)),
                         autoConnect, SLOT(savePropertiesSlot(const QString&)), Qt::AutoConnection);
}

// The position is relative to the update: widget index 7 in an update starting at 5 is its value
// 2. On false, element is left unchanged.
bool JorvWidgetBase::coveredElement(const JorvVArray &values, int index, QVariant &element) const
{
    const qint64 position = qint64(getIndex()) - index;
    if (position < 0 || position >= values.size())
        return false;
    element = values.at(int(position));
    return true;
}

// Any status other than 1 and -1 leaves the present colours and texts alone.
void JorvWidgetBase::finishJorvUpdate(int publisherStatus)
{
    if (getJorvSubscription(0)) {
        if (publisherStatus == 1)
            showSubscriptionValid(0);
        else if (publisherStatus == -1)
            showSubscriptionInvalid(0);
    }
    m_widget->update();
}

bool JorvWidgetBase::writeJorvValue(const QVariant &value, int index)
{
    JorvWidgetSubscription *subscription = getJorvSubscription(0);
    if (!subscription)
        return false;
    JorvVArray values;
    values.append(value);
    subscription->RequestUpdate(values, index);
    // True means only that the request was handed to the subscription, not that the value was
    // accepted.
    return true;
}

namespace {

// A whole number in the text: decimal, or written with decimals that are all zero ("5.0").
bool wholeNumber(const QString &text, qlonglong &number)
{
    bool ok = false;
    // The integer parse comes first because a double cannot hold every large 64-bit number
    // exactly.
    number = text.toLongLong(&ok);
    if (ok)
        return true;
    const double d = text.toDouble(&ok);
    // The limit lies below 2^63 (about 9.22e18), so the cast that follows cannot overflow.
    if (!ok || !std::isfinite(d) || d != std::floor(d) || std::fabs(d) >= 9.0e18)
        return false;
    number = qlonglong(d);
    return true;
}

} // namespace

bool JorvWidgetBase::typedJorvValue(const QString &text, QVariant &value) const
{
    const JorvWidgetSubscription *subscription = getJorvSubscription(0);
    const QVariant::Type type = subscription ? subscription->pubType() : QVariant::Invalid;
    const QString typed = text.trimmed();
    bool ok = false;
    qlonglong number = 0;
    switch (type) {
    case QVariant::Int:
        // "5.0" gives 5, while "3.5" and "3000000000" are refused. The value built below from a
        // refused number is discarded at the end.
        ok = wholeNumber(typed, number) && number >= std::numeric_limits<int>::min()
            && number <= std::numeric_limits<int>::max();
        value = QVariant(int(number));
        break;
    case QVariant::UInt:
        ok = wholeNumber(typed, number) && number >= 0 && number <= std::numeric_limits<uint>::max();
        value = QVariant(uint(number));
        break;
    case QVariant::LongLong:
        ok = wholeNumber(typed, number);
        value = QVariant(number);
        break;
    case QVariant::ULongLong:
        ok = wholeNumber(typed, number) && number >= 0;
        value = QVariant(qulonglong(number));
        break;
    case QVariant::Double: {
        const double d = typed.toDouble(&ok);
        ok = ok && std::isfinite(d);
        value = QVariant(d);
        break;
    }
    default:
        // Text is passed on as typed, including the surrounding spaces that the numeric cases
        // trim.
        value = QVariant(text);
        return true;
    }
    if (!ok) {
        // Passing all three texts in one arg() call keeps a "%1" typed by the user from being
        // taken for a placeholder.
        qCWarning(jvl::lcWidgets()).noquote() << QStringLiteral("%1: refused \"%2\", not a number of the type of <%3>")
                                                .arg(m_widget->objectName(), text, getName(0));
        value = QVariant();
    }
    return ok;
}

// The format follows the publication type, not the type the element itself carries; only a failed
// double conversion clears ok.
QString JorvWidgetBase::jorvValueText(const QVariant &element, bool *ok) const
{
    if (ok)
        *ok = true;
    const JorvWidgetSubscription *subscription = getJorvSubscription(0);
    if (subscription && subscription->pubType() == QVariant::Double) {
        bool converted = false;
        const double value = element.toDouble(&converted);
        if (!converted) {
            if (ok)
                *ok = false;
            return QString();
        }
        return jvl::Conversions::Double2QString(value, 4);
    }
    if (subscription && subscription->pubType() == QVariant::DateTime)
        return element.toDateTime().toString(Qt::ISODate);
    return element.toString();
}

// Item i names bit i - 1, item 0 being the text for zero. With items "none;A;B;C", value 5 has
// bits 0 and 2 set and gives "A | C"; value 8 has no item for its bit and gives an empty text.
QString JorvWidgetBase::bitArrayText(const QStringList &items, unsigned value)
{
    if (value == 0)
        return items.isEmpty() ? QString() : items.at(0);
    QString text;
    // The last usable item is 32, for bit 31; shifting a 32-bit value any further would be
    // undefined.
    const int end = qMin(items.size(), 33);
    for (int i = 1; i < end; ++i) {
        if (value & (1u << (i - 1))) {
            if (!text.isEmpty())
                text += QLatin1String(" | ");
            text += items.at(i);
        }
    }
    return text;
}

bool JorvWidgetBase::isHelpKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier;
}

// Modifiers must match exactly, so Shift+Return does not commit; Qt itself reports the keypad's
// Enter with KeypadModifier.
bool JorvWidgetBase::isCommitKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
}

// An empty text yields a list with one empty item, not an empty list.
QStringList JorvWidgetBase::splitItems(const QString &items)
{
    return items.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString JorvWidgetBase::joinItems(const QStringList &items)
{
    QString text;
    for (const QString &item : items) {
        // The separator depends on the text so far, so inner empty items survive but leading ones
        // do not: "", "a", "", "b" becomes "a;;b", and "a" moves from position 1 to 0 when split
        // again.
        if (!text.isEmpty())
            text += QLatin1Char(';');
        text += item;
    }
    return text;
}
