#pragma once

#include "kit/widgets/kit_widget.h"

namespace kw {

class BackTestController;

// The backtest window's toolbar: the five metrics of the shown step and the
// playback controls with the progress slider.
class BackTestToolbar : public KitWidget {
  Q_OBJECT
 public:
  explicit BackTestToolbar(BackTestController& controller, QWidget* parent = nullptr);
  ~BackTestToolbar() override;

 private:
  BackTestController& controller_;
};

}  // namespace kw
