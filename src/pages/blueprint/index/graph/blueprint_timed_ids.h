#pragma once

#include <QString>

#include <functional>

namespace kw {

// An id built from the clock's microseconds ("node_<micros>", "edge_<micros>_<k>")
// that is not taken. A taken id is formed again from a fresh clock
// reading; from the second retry on a counter is appended, so a clock that
// does not move (two edits in one microsecond, manual time) still ends.
QString freshTimedId(const std::function<QString(qint64 micros)>& form,
                     const std::function<bool(const QString&)>& isTaken);

}  // namespace kw
