/*
 * Builds the about text from a translated template and shows it in a message box. AboutText takes
 * both times as arguments and reads no clock; ShowAboutBox passes it the current time.
 */
#include "aboutbox.h"

#include <jorvlib/conversions.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QSysInfo>
#include <QtWidgets/QMessageBox>

namespace jvl {

QString AboutText(const QDateTime &start, const QDateTime &now)
{
    // The English text is the key of the translation lookup, so changing a character of it loses
    // the translations until they are updated.
    const QString text = QCoreApplication::translate(
        "jvl::AboutBox",
        "The Jorv3 platform provides a reliable high\n"
        "performance plugin based design for industrial\n"
        "control and communication applications.\n"
        "\n"
        "This program is provided as is, without warranty\n"
        "of any kind, express or implied, including the\n"
        "warranties of merchantability and fitness for a\n"
        "particular purpose. The whole risk of its use lies\n"
        "with the user.\n"
        "\n"
        "jorv3 CD control platform, Jorv3: 3.1.2-4068-1818\n"
        "Qt %1 (%2, %3 bit) + openssl-%4\n"
        "jorv3core-%5 + jorv3lib-%6 +\n"
        "jorv3qwt-%7 + jorv3widgets-%8\n"
        "SVN jorv3, Build %9 of %10\n"
        "SVN jorv3core, Build %11 of %12\n"
        "Jorv3 uptime %13 since %14 %15");
    // Each arg() call fills the lowest numbered markers left, so the order of the calls must
    // follow the numbers: the first takes %1 and %2, WordSize %3, the five versions %4 to %8, and
    // so on up to %15.
    return text.arg(QString::fromLatin1(qVersion()), Conversions::CompilerVersion2String())
        .arg(QSysInfo::WordSize)
        .arg(QStringLiteral("1.0.2n"), QStringLiteral("3.4.0"), QStringLiteral("3.1.2"), QStringLiteral("6.2.0"),
             QStringLiteral("3.1.2"))
        .arg(4068)
        .arg(QStringLiteral("Mon, 15 Oct 2018"))
        .arg(1818)
        .arg(QStringLiteral("Sun, 14 Oct 2018"), Conversions::Seconds2DHMS(start.secsTo(now)),
             QLocale().toString(start.date(), QLocale::ShortFormat), start.toString(QStringLiteral("HH:mm")));
}

void ShowAboutBox(QWidget *parent, const QString &title, const QIcon &windowIcon, const QPixmap &picture,
                  const QDateTime &start)
{
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setWindowIcon(windowIcon);
    box.setIconPixmap(picture);
    // The up time is worked out once, before exec() blocks, and does not advance while the box is
    // open.
    box.setInformativeText(AboutText(start, QDateTime::currentDateTime()));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace jvl
