#ifndef JORV_TAGPREPARATION_H
#define JORV_TAGPREPARATION_H

// The small routines with which the driver instances prepare their tags before each
// jvl::BridgePublication is built, and read their creation parameters. Stateless and
// reentrant.

#include <jorvlib/jorv3lib_global.h>
#include <jorvlib/driverarrays.h>

#include <jorvcore/base/jorvstringarray.h>
#include <jorvcore/base/jorvvarray.h>
#include <jorvcore/base/userdataproperty.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace jvl {

// The text after the last "=" of the first entry in which key is found (case-sensitive
// wildcard pattern, matched anywhere in the entry); an empty text when that entry has no
// "="; an invalid QVariant when no entry matches.
JORV3LIB_EXPORT QVariant GetParameterValue(const QList<QVariant> &parameters, const QVariant &key);
JORV3LIB_EXPORT QVariant GetParameterValue(const QStringList &parameters, const QVariant &key);
// The same over an instance's argument words: the text, empty when no word holds the key.
JORV3LIB_EXPORT QString GetParameterText(const QStringList &arguments, const QString &key);
// An argument word read as a switch: true unless no word holds the key or its text (blank
// space around it ignored) is empty, "0" or "false" in any case.
JORV3LIB_EXPORT bool GetParameterFlag(const QStringList &arguments, const QString &key);

// Sets the property's columns, rows, description, global flag and type. When columns x rows
// is 1 or more, values becomes that many copies of the initial value and a type of 0 is
// replaced by the QVariant type of the first value; otherwise values is left alone.
JORV3LIB_EXPORT void InitTagProperty(JorvVArray &values, int initial, UserDataProperty &property,
                                     QString description, int rows, int columns, bool global,
                                     int type);
JORV3LIB_EXPORT void InitTagProperty(JorvVArray &values, bool initial, UserDataProperty &property,
                                     QString description, int rows, int columns, bool global,
                                     int type);
JORV3LIB_EXPORT void InitTagProperty(JorvVArray &values, double initial, UserDataProperty &property,
                                     QString description, int rows, int columns, bool global,
                                     int type);
JORV3LIB_EXPORT void InitTagProperty(JorvVArray &values, const QString &initial,
                                     UserDataProperty &property, QString description, int rows,
                                     int columns, bool global, int type);
// A character string is a text, never a bool.
JORV3LIB_EXPORT void InitTagProperty(JorvVArray &values, const char *initial,
                                     UserDataProperty &property, QString description, int rows,
                                     int columns, bool global, int type);

// The same for an initial value of any type a QVariant holds (the tag tables' form).
JORV3LIB_EXPORT void InitTagValues(JorvVArray &values, const QVariant &initial,
                                   UserDataProperty &property, QString description, int rows,
                                   int columns, bool global, int type);

// The CD control's name for the same preparation.
JORV3LIB_EXPORT void InitPublicationValue(JorvVArray &values, double initial,
                                          UserDataProperty &property, QString description,
                                          int rows, int columns, bool global, int type);
JORV3LIB_EXPORT void InitPublicationValue(JorvVArray &values, bool initial,
                                          UserDataProperty &property, QString description,
                                          int rows, int columns, bool global, int type);
JORV3LIB_EXPORT void InitPublicationValue(JorvVArray &values, const QString &initial,
                                          UserDataProperty &property, QString description,
                                          int rows, int columns, bool global, int type);

// Resize to n elements (none for n <= 0), each the given value.
JORV3LIB_EXPORT void FillArray(JorvVArray &values, int n, int value);
JORV3LIB_EXPORT void FillArray(JorvVArray &values, int n, unsigned int value);
// A register word becomes an int.
JORV3LIB_EXPORT void FillArray(JorvVArray &values, int n, quint16 value);
JORV3LIB_EXPORT void FillArray(JorvVArray &values, int n, double value);
JORV3LIB_EXPORT void FillArray(JorvVArray &values, int n, bool value);
JORV3LIB_EXPORT void FillArray(JorvVArray &values, int n, const QString &text);
JORV3LIB_EXPORT void FillArray(JorvVArray &values, int n, const char *text);
JORV3LIB_EXPORT void FillArray(JorvIntArray &values, int n, int value);
JORV3LIB_EXPORT void FillVArray(JorvVArray &values, int n, const QString &text);
JORV3LIB_EXPORT void FillStringArray(JorvStringArray &values, int n, const QString &text);

// A log text of unsigned values from position start: "[start]: v" for one, "[start-end]: (v, v)"
// for more, "[???]:)" for none; empty when start < 0 or level < first. At level first no
// more than 4 values are shown, at level first + 1 (when below second) no more than 10;
// "...)" closes a text that leaves values out. Local 8-bit encoding.
JORV3LIB_EXPORT QByteArray UIntArrayLogText(const JorvUIntArray &values, int start, int level,
                                            int first, int second);

} // namespace jvl

#endif // JORV_TAGPREPARATION_H
