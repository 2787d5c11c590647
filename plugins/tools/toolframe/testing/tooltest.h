#ifndef JORV_TOOLTEST_H
#define JORV_TOOLTEST_H

// What the tool windows' tests share (header only): an instance's window in the test's window
// host, its controls and the clicks a user makes in it.

#include <jorvguitest/guitesthost.h>

#include <QtCore/QString>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>

namespace tooltest {

// The window of an instance ("<windowClass>_<id>", FrontEndWidget_7), wherever it lives; null
// without one.
inline QWidget *toolWindow(const guitest::GuiPluginInstance &gui, const char *windowClass)
{
    const QString name = QStringLiteral("%1_%2").arg(QLatin1String(windowClass)).arg(gui.id());
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

template <typename T>
T *control(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

inline QListWidgetItem *itemNamed(QListWidget *list, const QString &text)
{
    const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Clicks the item as the user does.
inline void click(QListWidget *list, QListWidgetItem *item)
{
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
}

} // namespace tooltest

#endif // JORV_TOOLTEST_H
