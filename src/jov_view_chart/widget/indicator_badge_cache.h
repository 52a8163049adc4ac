#pragma once

#include "jov_view_chart/core/indicators/indicator_instance.h"
#include "jov_view_chart/indicators/indicator_cache_key.h"

#include <QHash>

#include <vector>

namespace kw {

// The legends rebuild on every crosshair move; each instance's values are
// formatted once per (candle index, generation) and answered from here
// while the crosshair stays on the same candle. The generation moves when
// the candles or the indicators change (settings, visibility, removal).
class IndicatorBadgeCache {
 public:
  // A new generation when the candle key differs from the last one seen.
  void noteCandles(const KLineList& candles) {
    IndicatorCacheKey key = IndicatorCacheKey::of(candles, true);
    if (key == candles_) return;
    candles_ = std::move(key);
    ++generation_;
  }
  void invalidate() { ++generation_; }
  quint64 generation() const { return generation_; }
  // How many answers were formatted by a renderer, not taken from here.
  qint64 formatted() const { return formatted_; }

  const std::vector<IndicatorBadgeValue>& badges(const IndicatorInstancePtr& instance, const KLineList& candles,
                                                 qint64 index, int pricePrecision) {
    Entry& entry = entries_[instance.get()];
    const bool visible = instance->visible();
    if (entry.generation == generation_ && entry.index == index && entry.visible == visible &&
        entry.precision == pricePrecision && entry.renderer == instance->renderer().get())
      return entry.values;
    entry = {generation_, index, visible, pricePrecision, instance->renderer().get(), {}};
    ++formatted_;
    if (index >= 0) {
      entry.values = instance->isMain()
                         ? instance->renderer()->mainBadges(candles, index, visible, pricePrecision)
                         : instance->renderer()->paneBadges(candles, index, visible, pricePrecision);
    }
    return entry.values;
  }

  // Entries of instances no longer shown are dropped.
  void keepOnly(const std::vector<IndicatorInstancePtr>& instances) {
    QHash<const IndicatorInstance*, Entry> kept;
    for (const IndicatorInstancePtr& instance : instances) {
      auto it = entries_.find(instance.get());
      if (it != entries_.end()) kept.insert(instance.get(), *it);
    }
    entries_ = std::move(kept);
  }

 private:
  struct Entry {
    quint64 generation = 0;
    qint64 index = -2;
    bool visible = true;
    int precision = -1;
    const IndicatorRenderer* renderer = nullptr;
    std::vector<IndicatorBadgeValue> values;
  };

  IndicatorCacheKey candles_;
  quint64 generation_ = 1;
  qint64 formatted_ = 0;
  QHash<const IndicatorInstance*, Entry> entries_;
};

}  // namespace kw
