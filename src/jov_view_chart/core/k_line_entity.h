#pragma once

#include <QtGlobal>

#include <memory>
#include <vector>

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

// A candle list as its owner hands it on: never changed once shared, so a
// new list is a new object and charts compare lists by pointer.
using KLineList = std::shared_ptr<const std::vector<KLineEntity>>;

}  // namespace kw
