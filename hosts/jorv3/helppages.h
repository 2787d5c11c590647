#ifndef JORV_HELPPAGES_H
#define JORV_HELPPAGES_H

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace jvl {

// The folder the host copies its own and the plug-ins' help pages into, ending with
// "/jorv3/": a private directory of this process, created fresh with owner-only
// permissions on first use (never a fixed folder under the shared temporary directory, so
// no other user can plant files or links there) and removed when the process ends.
// Empty when it cannot be created.
QString HelpFolder();

// The language variant of a page, base path without ".html": the first readable of
// base_<language>.html, base_<first two letters>.html and base.html; empty when none is.
// *lastCandidate receives the last path tried.
QString ChooseHelpPage(const QString &base, const QString &language, QString *lastCandidate = nullptr);

// The pages of the same folder that an XHTML page links to: every non-empty href of an
// "a" element that does not begin with "#" and holds no "/", without its "#" part, each
// page once, in name order.
// log(level, text) receives the parser's lines; a parse error is reported through it.
QStringList SameFolderLinks(QIODevice &page, const std::function<void(int, const QString &)> &log);

} // namespace jvl

#endif // JORV_HELPPAGES_H
