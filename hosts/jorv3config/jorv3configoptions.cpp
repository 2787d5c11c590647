/*
 * Reads the arguments in one pass from left to right, a flag carrying a lone "-p" over to the next
 * argument, and holds the help texts. It needs no application object, so main can parse and print
 * before creating one.
 */
#include "jorv3configoptions.h"

namespace jvl {

Jorv3ConfigOptions ParseJorv3ConfigOptions(const QStringList &arguments)
{
    Jorv3ConfigOptions options;
    bool productFollows = false;
    for (const QString &argument : arguments) {
        if (productFollows) {
            productFollows = false;
            options.product = argument;
            continue;
        }
        // "-pabc" gives "abc" at once, while "-p" then "abc" gives it on the next turn. A later
        // "-p" replaces an earlier one; a lone "-p" at the end leaves the product unchanged.
        if (argument.startsWith(QLatin1String("-p"))) {
            const QString rest = argument.mid(2);
            if (rest.isEmpty())
                productFollows = true;
            else
                options.product = rest;
        } else if (argument.startsWith(QLatin1String("-h")) || argument.startsWith(QLatin1String("--help"))) {
            options.showUsage = true;
            break;
        }
    }
    return options;
}

QString Jorv3ConfigUsageText()
{
    return QStringLiteral("jorv3config [options]\n   -p product Default = opcserver\n   -h --help this help menu\n");
}

QString Jorv3ConfigDescriptionText()
{
    return QStringLiteral(
        "jorv3config is the configuration manager of the CD control system: a window that edits the\n"
        "storage path, the peers and the threaded switch of one product's ini file.\n");
}

} // namespace jvl
