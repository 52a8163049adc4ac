#include "pages/window/backtest/controller/back_test_controller.h"

namespace kw {

std::optional<double> BackTestController::playbackEquityBase() const { return std::nullopt; }

}  // namespace kw
