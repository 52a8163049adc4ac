#include "pages/window/depth/depth_standalone_page.h"

#include "foundation/async.h"
#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/depth/depth_controller.h"
#include "pages/window/depth/depth_page.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kw {

namespace {

QString textArgument(const Value& arguments, const QString& key) {
  const Value value = arguments.isMap() ? arguments.value(key) : Value();
  return value.isString() ? value.stringRef().trimmed() : QString();
}

}  // namespace

DepthStandalonePage::Arguments DepthStandalonePage::argumentsOf(const Value& arguments) {
  Arguments out;
  out.symbol = textArgument(arguments, DepthPage::kSymbolKey);
  out.type = textArgument(arguments, DepthPage::kTypeKey);
  const Value mode = arguments.isMap() ? arguments.value(DepthPage::kModeKey) : Value();
  if (mode.isString()) out.mode = mode.stringRef().trimmed();
  return out;
}

DepthStandalonePage* DepthStandalonePage::fromEntry(const AppWindowEntry& entry, QWidget* parent) {
  return new DepthStandalonePage(argumentsOf(entry.arguments()), entry.title(), parent);
}

DepthStandalonePage::DepthStandalonePage(Arguments arguments, QString title, QWidget* parent)
    : KitWidget(parent), arguments_(std::move(arguments)), title_(std::move(title)) {
  setObjectName(QStringLiteral("depthStandalonePage"));
  if (const std::optional<AppWindowEntry> entry = AppWindowSceneScope::maybeOf(parent)) windowId_ = entry->windowId();
  controllerTag_ = DepthController::kTagPrefix + windowId_;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (arguments_.complete()) {
    buildDepthPage();
  } else {
    buildInvalidPage();
  }
}

DepthStandalonePage::~DepthStandalonePage() {
  lifetime_.release();
  // The page goes before its controller: nothing it holds reads it later.
  delete page_;
  page_ = nullptr;
  if (registered_) ServiceRegistry::instance().remove<DepthController>(controllerTag_, true);
}

QCoro::Task<void> DepthStandalonePage::closeWindow() {
  const QString windowId = windowId_;
  if (windowId.isEmpty()) co_return;
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) co_return;
  auto closeTask = manager->closeWindow(windowId);
  co_await std::move(closeTask);
}

void DepthStandalonePage::buildDepthPage() {
  auto& registry = ServiceRegistry::instance();
  controller_ = registry.tryFind<DepthController>(controllerTag_);
  if (controller_ == nullptr) {
    auto made = std::make_unique<DepthController>();
    made->setOrderData(arguments_.mode, arguments_.symbol, arguments_.type);
    controller_ = &registry.put(std::move(made), {.tag = controllerTag_});
    registered_ = true;
  }
  page_ = new DepthPage(
      *controller_, windowId_,
      [this, guard = lifetime_.guard()] {
        if (guard) spawn(closeWindow());
      },
      title_, this);
  layout()->addWidget(page_);
}

void DepthStandalonePage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color(KitColorRole::raised));
}

void DepthStandalonePage::buildInvalidPage() {
  auto* bar = new WindowTitleBar(WindowTitleBarOptions{.leftTitle = title_, .closeAction = [this] {
    spawn(closeWindow());
  }});
  bar->setObjectName(QStringLiteral("depthInvalidTitleBar"));
  layout()->addWidget(bar);
  auto* text = new TextWidget({.text = QStringLiteral("depth_window_invalid_params"),
                               .color = KitColorRole::bodyText,
                               .size = 14,
                               .textAlign = TextAlign::center});
  text->setObjectName(QStringLiteral("depthInvalidText"));
  auto* box = static_cast<QVBoxLayout*>(layout());
  box->addStretch(1);
  box->addWidget(text, 0, Qt::AlignHCenter);
  box->addStretch(1);
}

}  // namespace kw
