#ifndef JORVWIDGETSUBSCRIPTION_H
#define JORVWIDGETSUBSCRIPTION_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <jorvcore/tags/subscription.h>

#include <QtCore/QVariant>

// The subscription through which data-bound widgets receive a tag. It remembers, from
// the publisher's initial update, who publishes the tag and its property, and builds the
// tool tip and what's-this a widget shows while the publisher is there.
//
// Lives in the thread that created it (for widgets the GUI thread); its owner deletes it.
class JORV3WIDGETS_EXPORT JorvWidgetSubscription : public jvl::Subscription
{
public:
    JorvWidgetSubscription(jvl::PluginInterface *plugin, QString widgetName, QString name,
                           int index, int count, QObject *parent);
    ~JorvWidgetSubscription() override;

    void UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property) override;

    long pubPluginId() const { return m_pluginId; }
    long pubEntryId() const { return m_entryId; }
    // Columns and rows as a widget lays them out: at least 1.
    int pubNbrCols() const { return m_columns < 2 ? 1 : m_columns; }
    int pubNbrRows() const { return m_rows < 2 ? 1 : m_rows; }
    QVariant::Type pubType() const { return m_type; }
    UserDataProperty pubProperty() const;
    QString widgetName() const { return m_widgetName; }
    QString pubToolTip() const;
    QString pubWhatsThis(const QString &widget) const;

private:
    QString tagName() const;

    PLUGINID m_pluginId = 0;
    JORVID m_entryId = 0;
    int m_columns = 0;
    int m_rows = 0;
    QVariant::Type m_type = QVariant::Invalid;
    QString m_description = QStringLiteral("/");
    bool m_global = false;
    QString m_widgetName;
};

#endif // JORVWIDGETSUBSCRIPTION_H
