/*
 * Fills, filters and counts the publications in a form's list widget. A map from (plug-in id,
 * entry id) finds the item a notice concerns, while the list widget holds the same items for
 * display. Typed text becomes a wildcard, and a change of pattern or case tests the items again
 * and counts from zero. Notices instead move the count by one item at a time, so it has to stay
 * equal to the number of items not hidden.
 */
#include "publicationlist.h"

#include <jorvwidgets/pubqlistwidgetitem.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>

namespace jvl {

namespace {

template <typename T>
T *control(QWidget *form, const char *name)
{
    // findChild searches all levels below the form. qFatal ends the program when a control is
    // missing, so callers use the result without a null test.
    T *found = form->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("tool window form without %s", name);
    return found;
}

} // namespace

// Each end is treated alone: "temp" becomes "*temp*", "^temp" becomes "temp*" and "^temp$" becomes
// "temp", which fits that name only. The pins are cut off because wildcard syntax would take them
// as ordinary characters.
QString PublicationList::WildcardPattern(const QString &typed)
{
    if (typed.isEmpty())
        return QStringLiteral("*");
    QString pattern = typed;
    if (!pattern.startsWith(QLatin1Char('*'))) {
        if (pattern.startsWith(QLatin1Char('^')))
            pattern.remove(0, 1);
        else if (!pattern.startsWith(QLatin1Char('?')))
            pattern.prepend(QLatin1Char('*'));
    }
    if (!pattern.endsWith(QLatin1Char('*'))) {
        if (pattern.endsWith(QLatin1Char('$')))
            pattern.chop(1);
        else if (!pattern.endsWith(QLatin1Char('?')))
            pattern.append(QLatin1Char('*'));
    }
    return pattern;
}

PublicationList::PublicationList(QWidget *form)
    : m_list(control<QListWidget>(form, "listWidgetPublicationList"))
    , m_countLabel(control<QLabel>(form, "labelMatchingCount"))
    , m_ignoreCase(control<QCheckBox>(form, "checkBoxSubscribePatternIgnoreCase"))
    , m_pluginId(control<QLineEdit>(form, "lineEditPluginId"))
    , m_entryId(control<QLineEdit>(form, "lineEditEntryId"))
    , m_type(control<QLineEdit>(form, "lineEditType"))
    , m_columns(control<QLineEdit>(form, "lineEditColumns"))
    , m_rows(control<QLineEdit>(form, "lineEditRows"))
    , m_global(control<QLineEdit>(form, "lineEditGlobal"))
    , m_description(control<QPlainTextEdit>(form, "plainTextEditDescription"))
    , m_pattern(QStringLiteral("*"), Qt::CaseInsensitive, QRegExp::Wildcard)
{
    m_pattern.setCaseSensitivity(m_ignoreCase->isChecked() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    readCountTemplate();
}

bool PublicationList::matches(const PubQListWidgetItem *item) const
{
    return m_pattern.exactMatch(item->text());
}

void PublicationList::takeItem(QMap<QPair<PLUGINID, JORVID>, PubQListWidgetItem *>::iterator it)
{
    // The hidden flag has to be read before the delete, as only shown items are in the count.
    // Deleting a QListWidgetItem also takes it out of its list widget.
    if (!it.value()->isHidden())
        --m_count;
    delete it.value();
    m_items.erase(it);
}

void PublicationList::notice(const QString &name, PLUGINID pluginId, JORVID entryId, const UserDataProperty &property,
                             const JorvVArray &values, bool status, bool subscribed)
{
    const auto key = qMakePair(pluginId, entryId);
    auto it = m_items.find(key);
    // The old item leaves the count before the new one is tested: with 5 shown, replacing one of
    // them by an item that does not match leaves 4.
    if (it != m_items.end())
        takeItem(it);
    if (status) {
        auto *item = new PubQListWidgetItem(name, pluginId, entryId, property, values, m_list);
        const bool match = matches(item);
        item->setHidden(!match);
        m_count += match ? 1 : 0;
        m_items.insert(key, item);
        if (subscribed) {
            showProperties(item);
            m_list->setCurrentItem(item);
        }
    }
    showCount();
}

void PublicationList::removePlugin(PLUGINID pluginId)
{
    for (auto it = m_items.begin(); it != m_items.end();) {
        // The post-increment moves on before takeItem() erases the node; QMap keeps iterators to
        // other nodes valid.
        if (it.key().first == pluginId)
            takeItem(it++);
        else
            ++it;
    }
    showCount();
}

void PublicationList::setPatternText(const QString &typed)
{
    m_pattern.setPattern(WildcardPattern(typed));
    m_pattern.setCaseSensitivity(m_ignoreCase->isChecked() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    refilter();
}

void PublicationList::setCaseSensitivity(int checkState)
{
    m_pattern.setCaseSensitivity(checkState == Qt::Checked ? Qt::CaseInsensitive : Qt::CaseSensitive);
    refilter();
}

void PublicationList::refilter()
{
    m_count = 0;
    for (PubQListWidgetItem *item : qAsConst(m_items)) {
        const bool match = matches(item);
        item->setHidden(!match);
        m_count += match ? 1 : 0;
    }
    showCount();
}

void PublicationList::readCountTemplate()
{
    // The label must hold the raw wording with its %1 at this point. After showCount() it reads
    // "matching count: 3", and taking that as the template would freeze the number.
    m_countTemplate = m_countLabel->text();
    showCount();
}

void PublicationList::showCount()
{
    // arg() returns a new string, so the template keeps its placeholder for the next count.
    m_countLabel->setText(QString(m_countTemplate).arg(m_count));
}

void PublicationList::showProperties(const PubQListWidgetItem *item, bool withIds)
{
    m_pluginId->setText(withIds ? QString::number(item->pluginId) : QString());
    m_entryId->setText(withIds ? QString::number(item->entryId) : QString());
    m_rows->setText(QString::number(item->property.rows));
    m_columns->setText(QString::number(item->property.columns));
    m_global->setText(item->property.global ? QCoreApplication::translate("PublicationList", "global")
                                            : QCoreApplication::translate("PublicationList", "local"));
    // typeToName() gives null for an unknown type, which leaves the field empty.
    m_type->setText(QString::fromLatin1(QVariant::typeToName(item->property.type)));
    m_description->setPlainText(item->property.description);
}

} // namespace jvl
