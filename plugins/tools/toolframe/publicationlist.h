#ifndef JORV_PUBLICATIONLIST_H
#define JORV_PUBLICATIONLIST_H

#include <jorvcore/base/jorvids.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QRegExp>
#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QWidget;
QT_END_NAMESPACE

namespace jvl {

class PubQListWidgetItem;

// The list of the cloud's local publications that every tool window shows: one item per
// (plug-in id, entry id), hidden unless its whole name matches the wildcard pattern the user
// typed, a label counting the items shown ("matching count: %1" as the form words it) and a
// panel with one item's properties. It works on the controls of the window's form, found by
// their object names; the items belong to the list widget. GUI thread only.
class PublicationList
{
public:
    // The pattern a typed text stands for: "*" around it unless "^" (start) or "$" (end)
    // pins it or it already begins or ends with "*" or "?"; an empty text is "*".
    static QString WildcardPattern(const QString &typed);

    // Finds the controls among the form's descendants; the pattern is "*", its case
    // sensitivity as the check box stands, the count 0.
    explicit PublicationList(QWidget *form);

    // A publication came (status true) or went: an item of the same ids is replaced or
    // removed. subscribed: the name is the window's, so its item becomes current.
    void notice(const QString &name, PLUGINID pluginId, JORVID entryId, const UserDataProperty &property,
                const JorvVArray &values, bool status, bool subscribed);
    // Removes every item of one plug-in.
    void removePlugin(PLUGINID pluginId);
    // The text typed into the pattern field; the field keeps it as typed.
    void setPatternText(const QString &typed);
    // From the check box: Qt::Checked ignores case.
    void setCaseSensitivity(int checkState);
    // After a language change: the label's new wording of the count.
    void readCountTemplate();

    // Fills the property panel; withIds false leaves the two id fields empty (a remote name).
    void showProperties(const PubQListWidgetItem *item, bool withIds = true);

    int matchingCount() const { return m_count; }
    QString pattern() const { return m_pattern.pattern(); }

private:
    bool matches(const PubQListWidgetItem *item) const;
    void refilter();
    void showCount();
    void takeItem(QMap<QPair<PLUGINID, JORVID>, PubQListWidgetItem *>::iterator it);

    QListWidget *m_list;
    QLabel *m_countLabel;
    QCheckBox *m_ignoreCase;
    QLineEdit *m_pluginId;
    QLineEdit *m_entryId;
    QLineEdit *m_type;
    QLineEdit *m_columns;
    QLineEdit *m_rows;
    QLineEdit *m_global;
    QPlainTextEdit *m_description;

    QMap<QPair<PLUGINID, JORVID>, PubQListWidgetItem *> m_items;  // owned by m_list
    QRegExp m_pattern;
    int m_count = 0;
    QString m_countTemplate;
};

} // namespace jvl

#endif // JORV_PUBLICATIONLIST_H
