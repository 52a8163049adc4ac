#pragma once

#include "common/models/switch_task_status.h"

#include <QString>

namespace kw::detail {

// The account switch uses the same states with the same weights.
using MarketSwitchTaskStatus = SwitchTaskStatus;

// One row of the market-mode switch overlay: its key, the translation key of
// its title and how far it got.
struct MarketSwitchTaskState {
  QString key;
  QString title;
  MarketSwitchTaskStatus status = MarketSwitchTaskStatus::pending;

  MarketSwitchTaskState copyWith(MarketSwitchTaskStatus next) const { return {key, title, next}; }
  bool operator==(const MarketSwitchTaskState&) const = default;
};

}  // namespace kw::detail
