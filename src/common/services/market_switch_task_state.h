#pragma once

#include <QString>

namespace kw::detail {

// The order of the members is the order of progress: a later one counts as
// further along.
enum class MarketSwitchTaskStatus { pending, running, success, failed };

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
