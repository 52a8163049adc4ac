#include "pages/window/backtest/view/back_test_result_tabs.h"

#include "pages/window/backtest/controller/back_test_controller.h"

namespace kw {

BackTestResultTabs::BackTestResultTabs(BackTestController& controller, QWidget* parent)
    : KitWidget(parent), controller_(controller) {}

BackTestResultTabs::~BackTestResultTabs() = default;

}  // namespace kw
