#ifndef JORV_JORV3CONFIGOPTIONS_H
#define JORV_JORV3CONFIGOPTIONS_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

struct Jorv3ConfigOptions
{
    QString product = QStringLiteral("opcserver");
    bool showUsage = false;
};

// "-p" with the product attached or, alone, followed by it as the next argument, whatever
// that reads; "-h" / "--help" print the usage text. Other arguments are ignored.
Jorv3ConfigOptions ParseJorv3ConfigOptions(const QStringList &arguments);

QString Jorv3ConfigUsageText();
// What the program is, printed after the usage text.
QString Jorv3ConfigDescriptionText();

} // namespace jvl

#endif // JORV_JORV3CONFIGOPTIONS_H
