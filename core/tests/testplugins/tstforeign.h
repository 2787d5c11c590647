#ifndef JORV_TST_TSTFOREIGN_H
#define JORV_TST_TSTFOREIGN_H

#include <QtCore/QObject>
#include <QtCore/QtPlugin>

// A Qt plug-in whose root object is no jvl::PluginInterface, built as jorv3tstforeign.
class TstForeign : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.NotAJorvPlugin/1.0")
};

#endif // JORV_TST_TSTFOREIGN_H
