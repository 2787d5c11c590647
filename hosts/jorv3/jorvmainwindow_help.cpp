// The help browser and the language switch of the plug-in manager window.
#include "jorvmainwindow.h"

#include "ui_jorvmainwindow.h"

namespace jvl {

void JorvMainWindow::actionJorvHelp()
{
}

void JorvMainWindow::actionPrintHelp()
{
}

void JorvMainWindow::actionLanguageHowTo()
{
}

void JorvMainWindow::actionOpcDaServerHowTo()
{
}

void JorvMainWindow::actionAboutJorv()
{
}

void JorvMainWindow::anchorClickedSlot(QUrl)
{
}

void JorvMainWindow::sourceChangedSlot(QUrl)
{
}

void JorvMainWindow::setHelpHyperLink(QString)
{
}

void JorvMainWindow::backwardAvailableSlot(bool available)
{
    ui->pushButtonPluginHelpBackward->setEnabled(available);
}

void JorvMainWindow::forwardAvailableSlot(bool available)
{
    ui->pushButtonPluginHelpForward->setEnabled(available);
}

void JorvMainWindow::slotLanguageChanged(QAction *)
{
}

void JorvMainWindow::copyHelpFiles(const QString &, const QString &, bool)
{
}

void JorvMainWindow::createLanguageMenu()
{
}

void JorvMainWindow::loadLanguage(const QString &, const QString &)
{
}

bool JorvMainWindow::switchTranslator(QTranslator &, const QString &)
{
    return false;
}

QIcon JorvMainWindow::flagIcon(const QString &, const QString &) const
{
    return QIcon();
}

} // namespace jvl
