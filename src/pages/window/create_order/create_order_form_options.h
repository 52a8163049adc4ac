#pragma once

#include <QString>

#include <utility>

namespace kw {

// Gives a kit control new options only when they differ from what it shows,
// so an unchanged refresh rebuilds and repaints nothing.
template <class W, class O>
void applyChangedOptions(W* control, O next) {
  if (control != nullptr && !(control->options() == next)) control->setOptions(std::move(next));
}

// The order types whose rows the form knows; any other shows no rows.
struct OrderTypeRows {
  bool market = false;
  bool limit = false;
  bool marketStop = false;
  bool limitStop = false;

  static OrderTypeRows of(const QString& orderType) {
    return {orderType == QStringLiteral("MARKET"), orderType == QStringLiteral("LIMIT"),
            orderType == QStringLiteral("MARKET_STOP_LOSS"), orderType == QStringLiteral("LIMIT_STOP_LOSS")};
  }
  bool known() const { return market || limit || marketStop || limitStop; }
  bool hasTrigger() const { return marketStop || limitStop; }
  bool hasPrice() const { return limit || limitStop; }
};

}  // namespace kw
