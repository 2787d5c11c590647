#ifndef JORV_FRONTENDTEST_H
#define JORV_FRONTENDTEST_H

// What the tag browser's tests share: its window in the test's window host and the clicks a
// user makes in it.

#include <jorvguitest/guitesthost.h>

#include <QtCore/QString>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>

namespace frontendtest {

const char *const Plugin = "jorv3frontend";

// The browser window of an instance, wherever it lives; null without one.
inline QWidget *browser(const guitest::GuiPluginInstance &gui)
{
    const QString name = QStringLiteral("FrontEndWidget_%1").arg(gui.id());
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

} // namespace frontendtest

#endif // JORV_FRONTENDTEST_H
