/*
 * Passes a tool window's notices and filter input on to its publication list. The list exists only
 * after bindPublicationList(), so slots called earlier do nothing. Notices are first checked
 * against the instance id, since one signal reaches all connected windows.
 */
#include "toolwindow.h"

#include "publicationlist.h"
#include "toollogging.h"

#include <jorvcore/base/logtext.h>
#include <jorvcore/plugins/plugininterface.h>

#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

namespace jvl {

ToolWindow::ToolWindow(PluginInterface *plugin, UNIQUID id, QString instance, QWidget *parent)
    : QWidget(parent)
    , m_plugin(plugin)
    , m_id(id)
    , m_instance(std::move(instance))
    , m_debugPrefix(plugin->GetLocalPluginName().toLocal8Bit() + ':')
{
}

// Defined here because the unique_ptr needs the complete PublicationList to delete it, and the
// header only declares that class.
ToolWindow::~ToolWindow() = default;

// The pointer leads into a member and is valid as long as the window.
const char *ToolWindow::debugMsgPrefix()
{
    return m_debugPrefix.constData();
}

QString ToolWindow::objectText(const QObject *object)
{
    return QStringLiteral("%1(0x%2)").arg(QString::fromLatin1(object->metaObject()->className())).arg(quintptr(object), 0, 16);
}

void ToolWindow::bindPublicationList()
{
    m_publications = std::make_unique<PublicationList>(this);
    // The list's constructor has already stopped the program if this check box is missing.
    connect(findChild<QCheckBox *>(QStringLiteral("checkBoxSubscribePatternIgnoreCase")), &QCheckBox::stateChanged,
            this, &ToolWindow::SetPatternCaseSensitivitySlot);
    // textEdited comes from the user's typing only; text set with setText() does not filter the
    // list.
    connect(findChild<QLineEdit *>(QStringLiteral("lineEditSubscribePattern")), &QLineEdit::textEdited, this,
            &ToolWindow::NewSubscribePatternSlot);
}

void ToolWindow::UserNewPublicationSlot(UNIQUID uniqueId, QString name, PLUGINID pluginid, JORVID entryId,
                                        UserDataProperty property, JorvVArray values, bool status)
{
    if (!concerns(uniqueId) || !m_publications)
        return;
    // isSubscribedName() is asked only for a name that came; one that went cannot become current.
    m_publications->notice(name, pluginid, entryId, property, values, status, status && isSubscribedName(name));
}

void ToolWindow::UserLostPluginSlot(PLUGINID pluginid)
{
    if (m_publications)
        m_publications->removePlugin(pluginid);
}

void ToolWindow::NewSubscribePatternSlot(const QString &text)
{
    if (m_publications)
        m_publications->setPatternText(text);
}

void ToolWindow::SetPatternCaseSensitivitySlot(int state)
{
    if (m_publications)
        m_publications->setCaseSensitivity(state);
}

// Connections made to this base slot still reach an override, since the call is virtual.
void ToolWindow::slot_UserNewRemotePublication(UNIQUID, QString, QString, UserDataProperty, bool)
{
}

void ToolWindow::closeEvent(QCloseEvent *event)
{
    qCDebug(lcTool()).noquote() << debugMsgPrefix()
                                << QStringLiteral("close event at GUI plugin instance <%1>").arg(LogSafeText(m_instance));
    // The base call below still uses the window, so it has to outlive this request.
    m_plugin->UnloadThisPlugin(m_id);
    QWidget::closeEvent(event);
}

} // namespace jvl
