#pragma once

#include <QString>

namespace kw {

// How many rows of a list passed each test of a line's resolution, for its
// diagnostic line.
struct TradeLineResolveCounters {
  int scanned = 0;
  int accountMatched = 0;
  int symbolMatched = 0;
  int modeMatched = 0;
  int sideMatched = 0;
  int lineMatched = 0;

  QString text() const {
    return QStringLiteral(" scanned=%1 accountMatched=%2 symbolMatched=%3 modeMatched=%4 sideMatched=%5 lineMatched=%6")
        .arg(scanned)
        .arg(accountMatched)
        .arg(symbolMatched)
        .arg(modeMatched)
        .arg(sideMatched)
        .arg(lineMatched);
  }
  // Prices in diagnostic lines.
  static QString number(double value) { return QString::number(value, 'g', 12); }
};

}  // namespace kw
