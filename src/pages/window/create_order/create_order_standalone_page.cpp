#include "pages/window/create_order/create_order_standalone_page.h"

#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_page.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

QString textArgument(const Value& arguments, const QString& key) {
  const Value value = arguments.isMap() ? arguments.value(key) : Value();
  return value.isString() ? value.stringRef().trimmed() : QString();
}

}  // namespace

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
    : KitWidget(parent), arguments_(std::move(arguments)), title_(std::move(title)) {
  setObjectName(QStringLiteral("createOrderStandalonePage"));
  if (const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(parent)) windowId_ = entry->windowId();
  controllerTag_ = CreateOrderController::kTagPrefix + windowId_;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (arguments_.complete()) {
    buildOrderPage();
  } else {
    buildInvalidPage();
  }
}

CreateOrderStandalonePage::~CreateOrderStandalonePage() {
  lifetime_.release();
  // The page goes before its controller: nothing it holds reads it later.
  delete page_;
  page_ = nullptr;
  if (registered_) ServiceRegistry::instance().remove<CreateOrderController>(controllerTag_, true);
}

QCoro::Task<void> CreateOrderStandalonePage::closeWindow() {
  const QString windowId = windowId_;
  if (windowId.isEmpty()) co_return;
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) co_return;
  auto closeTask = manager->closeWindow(windowId);
  co_await std::move(closeTask);
}

void CreateOrderStandalonePage::buildOrderPage() {
  auto& registry = ServiceRegistry::instance();
  auto closeById = [windowId = windowId_]() -> QCoro::Task<void> {
    auto* manager = tryFind<AppWindowManagerService>();
    if (windowId.isEmpty() || manager == nullptr) return []() -> QCoro::Task<void> { co_return; }();
    return manager->closeWindow(windowId);
  };
  controller_ = registry.tryFind<CreateOrderController>(controllerTag_);
  if (controller_ == nullptr) {
    auto made = std::make_unique<CreateOrderController>();
    made->setOrderData(arguments_.currentPrice, arguments_.mode, arguments_.prefix, arguments_.suffix,
                       arguments_.symbol, arguments_.type);
    made->resetDialogOffset();
    made->setWindowContext(this);
    made->bindManagedWindowId(windowId_);
    made->setCloseWindowCallback(closeById);
    controller_ = &registry.put(std::move(made), {.tag = controllerTag_});
    registered_ = true;
    // The controller's first-frame step.
    scheduler().post([controller = controller_, guard = lifetime_.guard()] {
      if (guard) controller->onReady();
    });
  }
  page_ = new CreateOrderPage(*controller_, controllerTag_, windowId_, closeById, title_, this);
  layout()->addWidget(page_);
}

void CreateOrderStandalonePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(KitColorRole::raised));
}

void CreateOrderStandalonePage::buildInvalidPage() {
  auto* bar = new WindowTitleBar(WindowTitleBarOptions{
      .leftTitle = title_, .closeAction = [this] { spawn(closeWindow()); }});
  bar->setObjectName(QStringLiteral("createOrderInvalidTitleBar"));
  layout()->addWidget(bar);
  auto* text = new TextWidget({.text = QStringLiteral("order_window_invalid_params"),
                               .color = KitColorRole::bodyText,
                               .size = 14,
                               .textAlign = TextAlign::center});
  text->setObjectName(QStringLiteral("createOrderInvalidText"));
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->addStretch(1);
  box->addWidget(text, 0, Qt::AlignHCenter);
  box->addStretch(1);
}

}  // namespace kw
