#pragma once

#include <QString>
#include <QStringList>

namespace kw {

// The longest line a forwarded link may take, its newline included.
inline constexpr qsizetype kMaxForwardedLinkLineBytes = 4096;

// Where the running instance listens for the links of later launches: under
// XDG_RUNTIME_DIR, else in a private 0700 folder of ours in the temporary
// folder. Empty when no such folder can be had (one that exists but is not
// ours alone is refused).
QString deepLinkSocketPath();

// The launch arguments that are links of our scheme ("kwelt:", any case).
QStringList deepLinkArguments(const QStringList& args);

// Hands a later launch to the instance listening at socketPath, one line per
// connection: each link, or one empty line for a launch without links (a link
// too long for a line is dropped, said so, and sent as the empty line). Each
// line brings the running instance's window forward. True when an instance
// answered; false when nobody listens there.
bool forwardLaunch(const QString& socketPath, const QStringList& links);

}  // namespace kw
