#ifndef JORV_GUITEST_BOUNDFORM_H
#define JORV_GUITEST_BOUNDFORM_H

// A GUI plug-in's form as a user gets it: the plug-in loaded by the real loader into the
// test's window host, under the instance name of a fake publisher that publishes the tags
// the form binds. Create a TestHostWindow first (guitesthost.h).

#include <jorvguitest/fakepublisher.h>
#include <jorvguitest/guitesthost.h>

#include <QtCore/QEvent>
#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <memory>

QT_BEGIN_NAMESPACE
class QComboBox;
class QLineEdit;
class QTableWidget;
QT_END_NAMESPACE

namespace guitest {

class BoundForm
{
public:
    // Publishes the tags under the instance name, loads the plug-in file (build/plugins)
    // under the same name and waits until the form has received them.
    BoundForm(const QString &pluginFile, const QString &instance, const QList<FakeTag> &tags);
    virtual ~BoundForm();

    FakePublisher &cd() { return *m_publisher; }
    QWidget *form() const;
    const GuiPluginInstance &gui() const { return *m_gui; }

    template <typename T>
    T *find(const char *objectName) const
    {
        T *widget = form()->findChild<T *>(QString::fromLatin1(objectName));
        if (!widget)
            qWarning("no widget %s of the expected kind in the form", objectName);
        return widget;
    }

    // Makes the page of the form's tab widget current (and the sub-page, when given),
    // sizes the window and lays it out.
    void showPage(const char *tabWidget, const char *page, QSize windowSize, const char *subTabWidget = nullptr,
                  int subPage = -1);
    // Publishes a new value of a tag and returns once the form has received it.
    void publish(const char *suffix, const JorvVArray &values, int index = 0);
    void publish(const char *suffix, const QVariant &value) { publish(suffix, JorvVArray{value}); }

private:
    std::unique_ptr<FakePublisher> m_publisher;
    std::unique_ptr<GuiPluginInstance> m_gui;
};

// The window host for a whole test: create it in initTestCase, before the cloud is used.
std::unique_ptr<TestHostWindow> makeHost();

// Chooses an item as the user does in the drop-down list.
void choose(QComboBox *combo, int index);

// Empty when the page heads with its title (a label showing it) and one customer-name label
// ("jorvLabel...CustomerName") showing the customer; else what is wrong.
QString pageHeaderFault(const QWidget *page, const QString &title, const QString &customer);

// A test case whose functions share one window host, made before anything touches the cloud.
class HostTestCase : public QObject
{
    Q_OBJECT
protected:
    TestHostWindow &host() const { return *m_host; }

private slots:
    void initTestCase() { m_host = makeHost(); }
    void cleanupTestCase() { m_host.reset(); }

private:
    std::unique_ptr<TestHostWindow> m_host;
};

// Types a text into a field (none: leaves the text as it is) and leaves the field.
void typeAndLeave(QLineEdit *field, const QString &text = QString());

// Edits a table cell as the user does: clicks it, types the text and leaves it.
void editCell(QTableWidget *table, int row, int column, const QString &text);

// The texts of a table's column (horizontal) or row (vertical) headers.
QStringList headerTexts(QTableWidget *table, Qt::Orientation orientation);

// The publisher received exactly one write: one value to the tag (full name) at the index.
void verifyOneWrite(FakePublisher &publisher, const QString &name, int index, const QVariant &value);

// The texts of a table's first column, top to bottom (empty where a row has no item).
QStringList columnTexts(QTableWidget *table);

// The values of the writes (to one tag), as bools.
QList<bool> boolWrites(const QList<WriteRequest> &writes);

// Sends a mouse event to a widget at a position.
void sendMouse(QWidget *target, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons);

} // namespace guitest

#endif // JORV_GUITEST_BOUNDFORM_H
