#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QString>

namespace kw {

// One realtime candle update.
struct KlinePayload {
  QString symbol;
  QString interval;
  KLineEntity kline;

  bool operator==(const KlinePayload&) const = default;
};

}  // namespace kw
