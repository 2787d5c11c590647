#pragma once

// The command line the benchmarks share, on QCommandLineParser: -h / --help prints what the
// benchmark measures and its arguments with their defaults and exits 0; an unknown option,
// a surplus argument or a count that is not a whole number ends the program with one line
// on stderr and exit code 2, before anything is measured.

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include <cstdio>
#include <cstdlib>

namespace benchcommandline {

[[noreturn]] inline void refuse(const QString &why)
{
    std::fprintf(stderr, "%s: %s (--help lists the arguments)\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(why));
    std::exit(2);
}

// Parses the program's arguments (a QCoreApplication exists) with the help option added;
// at most maxPositional positional arguments.
inline void parse(QCommandLineParser &parser, const QString &description, int maxPositional = 0)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    if (!parser.parse(QCoreApplication::arguments()))
        refuse(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.positionalArguments().size() > maxPositional)
        refuse(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().value(maxPositional)));
}

// The whole number that text holds, at least minimum; what names it in the refusal.
inline int count(const QString &text, const QString &what, int minimum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum)
        refuse(QStringLiteral("%1 must be a whole number of at least %2, not \"%3\"").arg(what).arg(minimum).arg(text));
    return value;
}

} // namespace benchcommandline
