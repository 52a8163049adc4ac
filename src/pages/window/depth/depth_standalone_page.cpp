/*
 * Turns the window entry's arguments into a page: complete arguments lead to a controller obtained
 * under the window's own tag and a depth page built on it, incomplete ones to an error text. The
 * constructor makes this choice once, so the controller and page pointers never change afterwards.
 */
#include "pages/window/depth/depth_standalone_page.h"

#include "pages/window/depth/depth_controller.h"
#include "pages/window/depth/depth_page.h"

namespace kw {

DepthStandalonePage::Arguments DepthStandalonePage::argumentsOf(const Value& arguments) {
  return {.symbol = textArgument(arguments, DepthPage::kSymbolKey),
          .type = textArgument(arguments, DepthPage::kTypeKey),
          .mode = optionalTextArgument(arguments, DepthPage::kModeKey)};
}

DepthStandalonePage* DepthStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new DepthStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

DepthStandalonePage::DepthStandalonePage(Arguments arguments, QString title, QWidget* parent)
    : StandalonePageHost(std::move(title), QStringLiteral("depthStandalonePage"), parent),
      arguments_(std::move(arguments)) {
  if (arguments_.complete()) {
    buildDepthPage();
  } else {
    showInvalidArguments(QStringLiteral("depth_window_invalid_params"), QStringLiteral("depth"));
  }
}

void DepthStandalonePage::buildDepthPage() {
  // The order data is set inside the factory, so a controller made by this call already has its
  // symbol and type when DepthPage receives it.
  controller_ = &useController<DepthController>(DepthController::kTagPrefix + windowId(), [this] {
    auto made = std::make_unique<DepthController>();
    made->setOrderData(arguments_.mode, arguments_.symbol, arguments_.type);
    return made;
  });
  page_ = new DepthPage(
      *controller_, windowId(),
      [this, guard = lifetime().guard()] {
        // The guard is held by value, so a late call after the host's lifetime has ended does
        // nothing.
        if (guard) requestClose();
      },
      title(), this);
  setContent(page_);
}

}  // namespace kw
