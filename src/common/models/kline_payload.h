#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QString>

namespace kw {

// One realtime candle update.
struct KlinePayload {
  QString symbol;
  QString interval;
  KLineEntity kline;
  // The exchange whose socket delivered it; another exchange's candles stand
  // in where the data source streams no spot candles of its own.
  QString exchange{};

  bool operator==(const KlinePayload&) const = default;
};

}  // namespace kw
