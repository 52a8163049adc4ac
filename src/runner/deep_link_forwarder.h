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

// Hands each link to the instance listening at socketPath, one line per
// connection. True when an instance answered (links too long for a line are
// dropped, and said so); false when there are no links or nobody listens.
bool forwardDeepLinks(const QString& socketPath, const QStringList& links);

}  // namespace kw
