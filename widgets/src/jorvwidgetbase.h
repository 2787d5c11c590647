#ifndef JORVWIDGETBASE_H
#define JORVWIDGETBASE_H

#include <jorvwidgets/jorvwidgetproperties.h>

#include <jorvcore/base/jorvvarray.h>

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtGui/QPalette>

QT_BEGIN_NAMESPACE
class QKeyEvent;
class QWidget;
QT_END_NAMESPACE

class JorvWidgetSubscription;
namespace jvl { class PluginInterface; }

// The run-time side of every data-bound widget: one subscription per name index, the
// status colour and texts that show whether the publisher is there, the help link sent
// on F1, and the cutting of updates down to the widget's window.
//
// A data-bound widget inherits its Qt widget class first and this class second. Every
// operation runs in the GUI thread; nothing here is locked.
class JORV3WIDGETS_EXPORT JorvWidgetBase : public JorvWidgetProperties
{
public:
    JorvWidgetBase(QWidget *widget, QPalette::ColorRole role);
    JorvWidgetBase(const JorvWidgetBase &other) = default;
    JorvWidgetBase &operator=(const JorvWidgetBase &other) = default;
    virtual ~JorvWidgetBase();

    virtual QColor statusColor();
    virtual void setStatusColor(QColor colour);
    // Plots apply their saved settings here; the standard widgets keep none.
    virtual void loadWidgetProperties(QString saved);
    virtual void disconnectingFromSubscription(JorvWidgetSubscription *subscription);
    virtual void connectingToSubscription(JorvWidgetSubscription *subscription);

    // Binds (or, with null, unbinds) the subscription of one name index. The subscription
    // is not owned: whoever created it deletes it.
    void setJorvSubscription(JorvWidgetSubscription *subscription, int index);
    JorvWidgetSubscription *getJorvSubscription(int index) const;
    // Entries of the subscription list, bound or not.
    int jorvSubscriptionCount() const { return m_subscriptions.size(); }

    // Cuts an update to the widget's window; returns the number of values left.
    int checkJorvUpdate(JorvVArray &values, int &index) const;

    // Invalid shows the status colour red and a "publisher down" text; valid restores the
    // texts of the subscription and the colours the widget had before the first invalid
    // display since the last valid one.
    void showSubscriptionValid(int index);
    void showSubscriptionInvalid(int index);
    void showSubscriptionInvalid(QString text);

    QString hyperLink() const { return m_helpLink; }
    void setHyperLink(QString link) { m_helpLink = link; }

    void connectWidgetToPluginInterface(jvl::PluginInterface *plugin, QWidget *autoConnect);

protected:
    QWidget *jorvWidget() const { return m_widget; }

    // Rules shared by the standard widgets.
    // The element an update holds at the widget index; false when the update misses it.
    bool coveredElement(const JorvVArray &values, int index, QVariant &element) const;
    // Status colouring at the end of an update (slot 0 only), then a repaint.
    void finishJorvUpdate(int publisherStatus);
    // Writes a one-element array through the subscription in slot 0; false without one.
    bool writeJorvValue(const QVariant &value, int index);
    bool writeJorvValue(const QVariant &value) { return writeJorvValue(value, getIndex()); }
    // What the user typed as a value of the tag's type (slot 0): a number for a numeric
    // tag, the text itself for any other (or while the type is not known yet). False, with
    // a log line, for a text that is no number of the tag's type: the widget then writes
    // nothing and shows the value it holds again, so no configuration stores the text.
    bool typedJorvValue(const QString &text, QVariant &value) const;
    // A value as text, following the publication type of slot 0. ok is false when a
    // double does not convert (the text is then empty).
    QString jorvValueText(const QVariant &element, bool *ok = nullptr) const;
    // Items[0] when no bit is set; else the items naming the set bits, " | " between.
    static QString bitArrayText(const QStringList &items, unsigned value);
    // F1 without modifiers asks for help.
    static bool isHelpKey(const QKeyEvent *event);
    // Return, or Enter on the keypad: an edit is done.
    static bool isCommitKey(const QKeyEvent *event);
    // Splits an item list at ";" keeping empty parts, and joins it back the way forms
    // store it (leading empty items are lost).
    static QStringList splitItems(const QString &items);
    static QString joinItems(const QStringList &items);

private:
    QWidget *m_widget = nullptr;  // the widget that inherits this base; not owned
    QPalette m_savedPalette;
    QPalette::ColorRole m_colourRole;
    QColor m_savedStatusColour;
    bool m_shownInvalid = false;  // red since the last valid display; the colours above are the normal ones
    QString m_helpLink;
    QString m_statusWhatsThis;  // the what's-this this class set last (a status or a description)
    QList<JorvWidgetSubscription *> m_subscriptions;  // not owned; null where unbound
};

#endif // JORVWIDGETBASE_H
