#pragma once

#include <QtGlobal>

namespace kw {

// One candle. Lists of candles are kept oldest first.
struct KLineEntity {
  double open = 0.0;
  double high = 0.0;
  double low = 0.0;
  double close = 0.0;
  double volume = 0.0;
  // Open time of the candle, milliseconds since the Unix epoch.
  qint64 timestamp = 0;

  bool operator==(const KLineEntity&) const = default;
};

}  // namespace kw
