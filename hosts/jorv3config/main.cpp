// jorv3config: edits the storage path, the peers and the threaded switch of one product's
// ini file.
#include "jorv3config.h"
#include "jorv3configoptions.h"

#include <QtWidgets/QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    const jvl::Jorv3ConfigOptions options = jvl::ParseJorv3ConfigOptions(arguments);
    if (options.showUsage) {
        std::printf("%s", jvl::Jorv3ConfigUsageText().toLocal8Bit().constData());
        std::printf("%s", jvl::Jorv3ConfigDescriptionText().toLocal8Bit().constData());
        return 0;
    }
    QApplication app(argc, argv);
    Jorv3Config window(options.product);
    window.show();
    return app.exec();
}
