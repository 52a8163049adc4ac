#include "pages/window/create_order/create_order_standalone_page.h"

#include "foundation/scheduler.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_page.h"

namespace kw {

CreateOrderStandalonePage::Arguments CreateOrderStandalonePage::argumentsOf(const Value& arguments) {
  Arguments out;
  out.symbol = textArgument(arguments, CreateOrderPage::kSymbolKey);
  out.type = textArgument(arguments, CreateOrderPage::kTypeKey);
  out.prefix = textArgument(arguments, CreateOrderPage::kPrefixKey);
  out.suffix = textArgument(arguments, CreateOrderPage::kSuffixKey);
  const QString mode = textArgument(arguments, CreateOrderPage::kModeKey);
  if (!mode.isEmpty()) out.mode = mode;
  const Value price = arguments.isMap() ? arguments.value(CreateOrderPage::kCurrentPriceKey) : Value();
  if (price.isNumber()) out.currentPrice = price.toDouble();
  return out;
}

CreateOrderStandalonePage* CreateOrderStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new CreateOrderStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

CreateOrderStandalonePage::CreateOrderStandalonePage(Arguments arguments, QString title, QWidget* parent)
    : StandalonePageHost(std::move(title), QStringLiteral("createOrderStandalonePage"), parent),
      arguments_(std::move(arguments)) {
  if (arguments_.complete()) {
    buildOrderPage();
  } else {
    showInvalidArguments(QStringLiteral("order_window_invalid_params"), QStringLiteral("createOrder"));
  }
}

void CreateOrderStandalonePage::buildOrderPage() {
  auto closeById = [windowId = windowId()]() -> QCoro::Task<void> { return closeWindowOf(windowId); };
  controller_ = &useController<CreateOrderController>(
      CreateOrderController::kTagPrefix + windowId(),
      [&] {
        auto made = std::make_unique<CreateOrderController>();
        made->setOrderData(arguments_.currentPrice, arguments_.mode, arguments_.prefix, arguments_.suffix,
                           arguments_.symbol, arguments_.type);
        made->resetDialogOffset();
        made->setWindowContext(this);
        made->bindManagedWindowId(windowId());
        made->setCloseWindowCallback(closeById);
        return made;
      },
      [this](CreateOrderController& controller) {
        // The controller's first-frame step.
        scheduler().post([controller = &controller, guard = lifetime().guard()] {
          if (guard) controller->onReady();
        });
      });
  page_ = new CreateOrderPage(*controller_, controllerTag(), windowId(), closeById, title(), this);
  setContent(page_);
}

}  // namespace kw
