#include "pages/window/backtest/view/back_test_toolbar.h"

#include "pages/window/backtest/controller/back_test_controller.h"

namespace kw {

BackTestToolbar::BackTestToolbar(BackTestController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {}

BackTestToolbar::~BackTestToolbar() = default;

}  // namespace kw
