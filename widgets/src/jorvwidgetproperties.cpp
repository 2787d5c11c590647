/*
 * Stores the tag names and the index window of a widget, and presents the names list, the mode
 * name and the state name as one numbered sequence. getName and getNamesSize must agree on that
 * numbering: an extra name that is empty takes up no index.
 */
#include <jorvwidgets/jorvwidgetproperties.h>

JorvWidgetProperties::JorvWidgetProperties()
    : m_names(QStringList{QStringLiteral(".NotYetAssigned")})
{
}

void JorvWidgetProperties::setIndex(const int &index)
{
    m_index = index;
}

void JorvWidgetProperties::setCount(const int &count)
{
    m_count = count;
}

void JorvWidgetProperties::setName(const QString &name, int index)
{
    if (index < 0 || index >= m_names.size())
        return;
    m_names[index] = name;
}

void JorvWidgetProperties::setNames(const QString &names)
{
    m_names = names.split(QLatin1Char(';'), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

void JorvWidgetProperties::setModeName(QString name)
{
    m_modeName = name;
}

void JorvWidgetProperties::setStateName(QString name)
{
    m_stateName = name;
}

// With names "A;B", mode "M" and state "S", index 2 gives M, 3 gives S and 4 an empty string;
// without the mode name, index 2 gives S.
QString JorvWidgetProperties::getName(int index) const
{
    const int n = m_names.size();
    if (index < 0)
        return QString();
    if (index < n)
        return m_names.at(index);
    if (index == n)
        return m_modeName.isEmpty() ? m_stateName : m_modeName;
    if (index == n + 1 && !m_modeName.isEmpty())
        return m_stateName;
    return QString();
}

QString JorvWidgetProperties::getNames() const
{
    return m_names.join(QLatin1Char(';'));
}

int JorvWidgetProperties::getNamesSize() const
{
    return m_names.size() + (m_modeName.isEmpty() ? 0 : 1) + (m_stateName.isEmpty() ? 0 : 1);
}

// The empty check is needed because every string ends with the empty string.
bool JorvWidgetProperties::isModeName(const QString &tag) const
{
    return !m_modeName.isEmpty() && tag.endsWith(m_modeName, Qt::CaseSensitive);
}

bool JorvWidgetProperties::isStateName(const QString &tag) const
{
    return !m_stateName.isEmpty() && tag.endsWith(m_stateName, Qt::CaseSensitive);
}

void JorvWidgetProperties::setPublisherAvailability(UserDataProperty property, bool available)
{
    m_publisherProperty = property;
    m_publisherAvailable = available;
}
