#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

class BackTestController;

// The backtest window's result tabs: the trade tab (account and position
// figures), the trade history table and the run log.
class BackTestResultTabs : public KitWidget {
  Q_OBJECT
 public:
  explicit BackTestResultTabs(BackTestController& controller, QWidget* parent = nullptr);
  ~BackTestResultTabs() override;

 private:
  BackTestController& controller_;
};

}  // namespace kw
