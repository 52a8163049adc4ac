#pragma once

#include <QString>
#include <QStringView>

#include <functional>

namespace kw {

// "<prefix><micros>", or "<prefix><micros>_<index>" for an index of 0 or
// more, built in one piece.
QString timedIdText(QStringView prefix, qint64 micros, qsizetype index = -1);

// An id built from the clock's microseconds ("node_<micros>", "edge_<micros>_<k>")
// that is not taken. A taken id is formed again from a fresh clock
// reading; from the second retry on a counter is appended, so a clock that
// does not move (two edits in one microsecond, manual time) still ends.
QString freshTimedId(QStringView prefix, qsizetype index, const std::function<bool(const QString&)>& isTaken);
inline QString freshTimedId(QStringView prefix, const std::function<bool(const QString&)>& isTaken) {
  return freshTimedId(prefix, -1, isTaken);
}

}  // namespace kw
