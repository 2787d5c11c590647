/*
 * Keeps what the publisher's initial update says about a tag and turns it into rich text for the
 * widget. UserInitialUpdate fills the fields; the property, tool tip and what's-this are built
 * from them anew at each call, so they follow the latest initial update. Before the first one they
 * show the defaults, such as the description "/". The tag name is not stored here but fetched from
 * the base class whenever a text is built.
 */
#include <jorvwidgets/jorvwidgetsubscription.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaType>

namespace {

// Both texts are documents in the form Qt's rich-text editor writes.
const char documentHead[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'Sans Serif'; font-size:10pt; font-weight:400; font-style:normal;\">\n"
    "<p><span style=\" font-size:12pt; font-weight:600;\">%1</span></p>\n";

const char linePrefix[] = "<p style=\" margin-top:0px; margin-bottom:0px;\">";

} // namespace

JorvWidgetSubscription::JorvWidgetSubscription(jvl::PluginInterface *plugin, QString widgetName,
                                               QString name, int index, int count, QObject *parent)
    : jvl::Subscription(plugin, name, index, count, parent)
    , m_widgetName(widgetName)
{
}

JorvWidgetSubscription::~JorvWidgetSubscription() = default;

// The fields are filled before the base class handles the update, so code it runs in turn already
// reads the new values.
void JorvWidgetSubscription::UserInitialUpdate(PLUGINID pluginId, JORVID entryId, UserDataProperty property)
{
    m_pluginId = pluginId;
    m_entryId = entryId;
    m_columns = property.columns;
    m_rows = property.rows;
    m_type = QVariant::Type(property.type);
    m_description = property.description;
    m_global = property.global;
    jvl::Subscription::UserInitialUpdate(pluginId, entryId, property);
}

// The name is guarded in the core and read under its lock, through a non-const accessor.
QString JorvWidgetSubscription::tagName() const
{
    return const_cast<JorvWidgetSubscription *>(this)->getName();
}

// Carries columns and rows as the publisher gave them, without the lower limit of 1 that
// pubNbrCols and pubNbrRows apply.
UserDataProperty JorvWidgetSubscription::pubProperty() const
{
    return UserDataProperty(m_description, m_columns, m_rows, int(m_type), m_global);
}

QString JorvWidgetSubscription::pubToolTip() const
{
    const QString html = QLatin1String(documentHead) + QLatin1String("<p>%2</p></body></html>");
    // Both values go in with one arg call: chained calls would also replace a "%2" that happens to
    // stand in the tag name.
    return html.arg(tagName(), m_description);
}

QString JorvWidgetSubscription::pubWhatsThis(const QString &widget) const
{
    static const char *const labels[] = {"PluginId:", "EntryId:", "Type:", "Columns:",
                                         "Rows:", "Visibility:", "Widget:"};
    QString html = QLatin1String(documentHead);
    // Label i gets marker i + 2, so the seven labels use %2 to %8; %1 is the title in the head and
    // %9 the description. The order of labels must match the arguments of the final arg call.
    for (int i = 0; i < 7; ++i)
        html += QLatin1String(linePrefix) + QLatin1String(labels[i]) + QLatin1Char('\t')
            + QLatin1Char('%') + QString::number(i + 2) + QLatin1String("</p>\n");
    html += QLatin1String("<p>%9</p></body></html>");

    // Null for a type id Qt does not know; the type line then stays blank.
    const char *typeName = QMetaType::typeName(int(m_type));
    const QString visibility = m_global ? QCoreApplication::translate("JorvWidgetSubscription", "global")
                                        : QCoreApplication::translate("JorvWidgetSubscription", "local");
    const QString widgetText = QStringLiteral("jorv[%1:-1].%2")
                                   .arg(QCoreApplication::applicationPid()).arg(widget);
    return html.arg(tagName(), QString::number(m_pluginId), QString::number(m_entryId),
                    typeName ? QString::fromLatin1(typeName) : QString(),
                    QString::number(m_columns), QString::number(m_rows), visibility,
                    widgetText, m_description);
}
