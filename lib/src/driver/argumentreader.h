#ifndef JORV_ARGUMENTREADER_H
#define JORV_ARGUMENTREADER_H

#include <jorvlib/jorv3lib_global.h>

#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace jvl {

// A driver's argument words, read with a check: each word that is not understood and each
// value that is not one of its kind or lies outside its range gives one line (lines()),
// naming the word, the value and what is used instead. A key matches a word as
// GetParameterValue matches it (a wildcard pattern found anywhere in the word, the first
// such word), and the value is the text after the word's last "=", blank space trimmed.
// The instance logs the lines (DriverInstance::WarnArguments); a value without a sound
// replacement is the driver's to refuse (DriverInstance::RefuseStart).
class JORV3LIB_EXPORT ArgumentReader
{
public:
    explicit ArgumentReader(const QStringList &arguments);

    // Whether a word holds the key; the word counts as understood.
    bool has(const QString &key);
    // The value of the word holding the key, empty without one; the word counts as understood.
    QString text(const QString &key);
    // The word holding the key as written (blank space trimmed), empty without one.
    QString word(const QString &key);
    // A whole number from minimum to maximum. Without a word: the fallback, no line. A value
    // that is not a whole number or lies outside: the fallback, and a line.
    int integer(const QString &key, int minimum, int maximum, int fallback);
    // Why the value of the word holding the key is no whole number from minimum to maximum;
    // empty when it is one, or without a word. No line.
    QString integerFault(const QString &key, int minimum, int maximum);

    // A line for a word's value: "argument word '<word>': <what>, <usedInstead> used instead".
    void complain(const QString &key, const QString &what, const QString &usedInstead);
    // One line for each word that no read so far has understood, except the kit's own
    // ("--mt") and the ones whose text holds one of alsoKnown: "... not understood, ignored".
    void complainUnread(const QStringList &alsoKnown = QStringList());

    const QStringList &lines() const { return m_lines; }

private:
    int indexOf(const QString &key);

    QStringList m_words;
    QVector<bool> m_understood;
    QStringList m_lines;
};

} // namespace jvl

#endif // JORV_ARGUMENTREADER_H
