#ifndef CDOPERATION_CDOPERATIONFIXTURE_H
#define CDOPERATION_CDOPERATIONFIXTURE_H

// The operation form as an operator gets it: the plug-in loaded by the real loader into a
// stand-in of the window host, under the instance name of a fake CD control that publishes
// every tag the form binds.

#include "cdcontroltags.h"

#include <jorvguitest/fakepublisher.h>
#include <jorvguitest/guitesthost.h>

#include <QtCore/QString>
#include <QtTest/QtTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

#include <memory>

namespace cdoptest {

class CdOperationForm
{
public:
    // Publishes the CD control's tags under the instance name, loads the form under the
    // same name and waits until it has received them.
    explicit CdOperationForm(const QString &instance = QStringLiteral("CD1"));
    ~CdOperationForm();

    guitest::FakePublisher &cd() { return *m_publisher; }
    QWidget *form() const;
    const guitest::GuiPluginInstance &gui() const { return *m_gui; }

    template <typename T>
    T *find(const char *objectName) const
    {
        T *widget = form()->findChild<T *>(QString::fromLatin1(objectName));
        if (!widget)
            qWarning("no widget %s of the expected kind in the form", objectName);
        return widget;
    }

    // Makes the page current (and the sub-page, when given) and lays it out.
    void showPage(const char *page, const char *subTabWidget = nullptr, int subPage = -1);
    // Publishes a new value of a tag and returns once the form has received it.
    void publish(const char *suffix, const JorvVArray &values, int index = 0);
    void publish(const char *suffix, const QVariant &value) { publish(suffix, JorvVArray{value}); }

private:
    std::unique_ptr<guitest::FakePublisher> m_publisher;
    std::unique_ptr<guitest::GuiPluginInstance> m_gui;
};

// A test case whose functions share one host and one form bound to CD1; the writes one
// function caused are forgotten before the next.
class SharedFormTestCase : public QObject
{
    Q_OBJECT
protected:
    CdOperationForm &ui() { return *m_cd; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

private:
    std::unique_ptr<guitest::TestHostWindow> m_host;
    std::unique_ptr<CdOperationForm> m_cd;
};

// The window host for a whole test: create it in initTestCase, before the cloud is used.
std::unique_ptr<guitest::TestHostWindow> makeHost();

// Saves a grab of the widget as build/screenshots/cdoperation-<page>.png.
void saveScreenshot(QWidget *widget, const QString &page);

// Chooses an item as the operator does in the drop-down list.
void choose(QComboBox *combo, int index);

// Presses and releases the left button on a widget's canvas at a position.
void sendMouse(QWidget *target, QEvent::Type type, QPointF pos, Qt::MouseButton button,
               Qt::MouseButtons buttons);

} // namespace cdoptest

#endif // CDOPERATION_CDOPERATIONFIXTURE_H
