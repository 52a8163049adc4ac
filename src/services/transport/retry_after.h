#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace kw {

// How long a Retry-After header asks the client to wait, in milliseconds from
// nowMs (on the caller's clock): delta-seconds ("120") or an HTTP-date in any
// of its three forms ("Sun, 06 Nov 1994 08:49:37 GMT", the RFC 850 and the
// asctime ones). A date already past waits 0; none when the value is neither.
std::optional<qint64> retryAfterMs(const QString& value, qint64 nowMs);

}  // namespace kw
