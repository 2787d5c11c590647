/*
 * Generates the member definitions that are word for word the same in the widgets, so that each
 * class body has to declare them but not repeat the code. The setter macros expand to overrides
 * that pass the value to JorvWidgetProperties, which holds the state, and then call update() so
 * that the widget is drawn with it. Data takes the other generated path: the slot userUpdate
 * receives its arguments by value and passes them on to the class's own UserUpdate.
 * JORV_HELP_KEY_OR is a statement for use inside a key handler, not a definition; its return
 * leaves that handler, so it fits functions returning void.
 */
#ifndef JORVWIDGETMACROS_P_H
#define JORVWIDGETMACROS_P_H

// The members every standard widget defines alike. Declarations stay in each class
// (moc must see the slots); only the definitions are shared here.

#include <QtGui/QKeyEvent>

// setIndex, setCount: store, then repaint. userUpdate: hand over to the virtual UserUpdate.
#define JORV_DEFINE_WINDOW_SETTERS(Class)                                                   \
    void Class::setIndex(const int &index)                                                  \
    {                                                                                       \
        JorvWidgetProperties::setIndex(index);                                              \
        update();                                                                           \
    }                                                                                       \
    void Class::setCount(const int &count)                                                  \
    {                                                                                       \
        JorvWidgetProperties::setCount(count);                                              \
        update();                                                                           \
    }                                                                                       \
    void Class::userUpdate(QString name, JorvVArray varray, int index, int publisherStatus, \
                           QVariant updateSource)                                           \
    {                                                                                       \
        UserUpdate(name, varray, index, publisherStatus, updateSource);                     \
    }

// The qualified call reaches the storing base method; an unqualified setName would call this
// override again without end. The base ignores an index outside the names list, and the repaint is
// then requested all the same, which changes nothing on screen.
#define JORV_DEFINE_NAME_SETTER(Class)                                                      \
    void Class::setName(const QString &name, int index)                                     \
    {                                                                                       \
        JorvWidgetProperties::setName(name, index);                                         \
        update();                                                                           \
    }

// Kept apart from the single-name setter so that a class can take either one or both. The mode and
// state names are stored separately and survive this call.
#define JORV_DEFINE_NAMES_SETTER(Class)                                                     \
    void Class::setNames(const QString &names)                                              \
    {                                                                                       \
        JorvWidgetProperties::setNames(names);                                              \
        update();                                                                           \
    }

// F1 without modifiers sends the help link and nothing else; other keys go to the Qt base.
#define JORV_HELP_KEY_OR(event, BaseCall)                                                   \
    do {                                                                                    \
        if (isHelpKey(event)) {                                                             \
            emit setHelpHyperLinkSignal(hyperLink());                                       \
            return;                                                                         \
        }                                                                                   \
        BaseCall;                                                                           \
    } while (false)

#endif // JORVWIDGETMACROS_P_H
