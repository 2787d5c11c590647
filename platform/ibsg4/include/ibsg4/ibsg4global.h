/*
 * Switches IBSG4_EXPORT between exporting and importing symbols, depending on whether
 * IBSG4_LIBRARY is defined.
 */
#ifndef IBSG4_GLOBAL_H
#define IBSG4_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(IBSG4_LIBRARY)
#define IBSG4_EXPORT Q_DECL_EXPORT
#else
#define IBSG4_EXPORT Q_DECL_IMPORT
#endif

#endif // IBSG4_GLOBAL_H
