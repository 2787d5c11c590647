#ifndef JORVWIDGETPROPERTIES_H
#define JORVWIDGETPROPERTIES_H

#include <jorvwidgets/jorv3widgets_global.h>

#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

// What a form designer sets on a data-bound widget: the tag names it shows, the window
// of array indices it shows, and two optional extra names (a mode and a state array).
//
// Name indices: 0..n-1 are the names list; n is the mode name when it is set, otherwise
// the state name; n+1 is the state name when the mode name is set.
class JORV3WIDGETS_EXPORT JorvWidgetProperties
{
public:
    JorvWidgetProperties();
    JorvWidgetProperties(const JorvWidgetProperties &other) = default;
    JorvWidgetProperties(JorvWidgetProperties &&other) = default;
    JorvWidgetProperties &operator=(const JorvWidgetProperties &other) = default;
    JorvWidgetProperties &operator=(JorvWidgetProperties &&other) = default;

    virtual void setIndex(const int &index);
    virtual void setCount(const int &count);
    // Replaces entry index of the names list; the mode and state names cannot be set here.
    virtual void setName(const QString &name, int index);
    // Replaces the whole list by names split at ";", keeping empty parts.
    virtual void setNames(const QString &names);
    virtual void setModeName(QString name);
    virtual void setStateName(QString name);

    int getIndex() const { return m_index; }
    int getCount() const { return m_count; }
    QString getName(int index) const;
    QString getNames() const;
    int getNamesSize() const;
    QString modeName() const { return m_modeName; }
    QString stateName() const { return m_stateName; }
    // Updates carry the resolved name; the stored one may still be relative (".Zone.Mode").
    bool isModeName(const QString &tag) const;
    bool isStateName(const QString &tag) const;

    void setPublisherAvailability(UserDataProperty property, bool available);
    bool getPublisherAvailability() const { return m_publisherAvailable; }
    UserDataProperty getPublisherProperty() const { return m_publisherProperty; }

protected:
    // Not virtual by design: widgets are deleted through their Qt base.
    ~JorvWidgetProperties() = default;

private:
    bool m_publisherAvailable = false;
    UserDataProperty m_publisherProperty;
    int m_index = 0;
    int m_count = 0;              // 0 or less: up to the end of the array
    QStringList m_names;
    QString m_modeName;
    QString m_stateName;
};

#endif // JORVWIDGETPROPERTIES_H
