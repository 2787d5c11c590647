#ifndef JORV_PLUGINA_H
#define JORV_PLUGINA_H

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace jvl {

// One entry of a plug-in list: a plug-in file, the instance id (the prefix handed to the
// plug-in) and the instance's arguments (its parameters).
struct PluginA
{
    QString name;          // plug-in file, relative to the program's directory when shorter
    QString instance;
    QStringList arguments;
};

} // namespace jvl

#endif // JORV_PLUGINA_H
