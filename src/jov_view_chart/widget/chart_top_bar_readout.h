#pragma once

#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/core/k_line_entity.h"

#include <QString>

#include <optional>
#include <vector>

namespace kw {

// The top bar's read-out of one candle: the crosshair's, else the last.
struct ChartTopBarReadout {
  QString open = QStringLiteral("--");
  QString high = QStringLiteral("--");
  QString low = QStringLiteral("--");
  QString close = QStringLiteral("--");
  // Signed: "+" for zero and up ("+1.25", "-0.0004"), "--" without a candle.
  QString change = QStringLiteral("--");
  // Two decimals and "%", signed like the change.
  QString percent = QStringLiteral("--");
  // Up colour for close >= open and without a candle, else down colour.
  bool rising = true;

  bool operator==(const ChartTopBarReadout&) const = default;

  // The crosshair index is clamped into the list. Prices and the change use
  // the style's precision and more where the value has more decimals, so a
  // small price never reads "0.00".
  static ChartTopBarReadout of(const std::vector<KLineEntity>* candles, std::optional<qint64> crosshairIndex,
                               const JovChartStyle& style);

  // "close (change, percent)".
  QString closeWithChange() const;
};

}  // namespace kw
