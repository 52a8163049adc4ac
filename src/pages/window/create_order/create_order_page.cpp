#include "pages/window/create_order/create_order_page.h"

#include "common/i18n/translation.h"
#include "foundation/async.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/service_registry.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_body.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/window/create_order/create_order_controller.h"
#include "pages/window/create_order/create_order_form.h"
#include "windowing/services/app_window_manager_service.h"
#include "windowing/widgets/app_window_scene_scope.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace kw {

namespace {

std::optional<QString> presentTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace

AppWindowOpenRequest CreateOrderPage::windowRequest(const CreateOrderOpenOptions& options) {
  const QString symbol = options.symbol.trimmed().toUpper();
  const QString type = options.type.trimmed();
  const QString prefix = options.prefix.trimmed().toUpper();
  const QString suffix = options.suffix.trimmed().toUpper();
  const std::optional<QString> mode = presentTrimmed(options.mode);
  const std::optional<QString> parentWindowId = presentTrimmed(options.parentWindowId);
  if (symbol.isEmpty() || type.isEmpty() || prefix.isEmpty() || suffix.isEmpty()) {
    throw std::invalid_argument(kw::tr(QStringLiteral("order_window_required_fields")).toStdString());
  }
  AppWindowOpenRequest request(AppWindowSceneType::createOrder, kw::tr(QStringLiteral("order")));
  request.containerType = AppWindowContainerType::modalDialog;
  request.preferredSize = QSizeF(kWidth, kPreferredHeight);
  request.minSize = QSizeF(kWidth, 0);
  request.chrome = AppWindowChromeConfig{};
  request.chrome.disableMaximizeButton = true;
  request.chrome.fixedSize = false;
  request.chrome.showSystemTitleBar = false;
  request.parentWindowId = parentWindowId;
  request.arguments = Value::object({
      {kSymbolKey, symbol},
      {kTypeKey, type},
      {kPrefixKey, prefix},
      {kSuffixKey, suffix},
      {kModeKey, mode ? Value(*mode) : Value()},
      {kCurrentPriceKey, options.currentPrice ? Value(*options.currentPrice) : Value()},
  });
  return request;
}

QCoro::Task<void> CreateOrderPage::openWindow(CreateOrderOpenOptions options) {
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) throw Error(kw::tr(QStringLiteral("create_order_window_manager_not_registered")));
  AppWindowOpenRequest request = windowRequest(options);
  auto openTask = manager->openWindow(std::move(request));
  co_await std::move(openTask);
}

QCoro::Task<void> CreateOrderPage::show(QWidget* context, CreateOrderShowOptions options) {
  const std::optional<AppWindowEntry> scope = AppWindowSceneScope::maybeOf(context);
  CreateOrderOpenOptions open{
      .currentPrice = options.currentPrice ? std::optional<double>(options.currentPrice->current()) : std::nullopt,
      .mode = options.mode,
      .parentWindowId = scope ? std::optional<QString>(scope->windowId()) : std::nullopt,
      .prefix = options.prefix,
      .suffix = options.suffix,
      .symbol = options.symbol,
      .type = options.type,
  };
  auto openTask = openWindow(std::move(open));
  co_await std::move(openTask);
}

CreateOrderPage::CreateOrderPage(CreateOrderController& controller, QString controllerTag, QString managedWindowId,
                                 CloseCallback closeCallback, QString title, QWidget* parent)
    : KitWidget(parent),
      controller_(controller),
      controllerTag_(std::move(controllerTag)),
      managedWindowId_(std::move(managedWindowId)),
      closeCallback_(std::move(closeCallback)),
      title_(std::move(title)) {
  setObjectName(QStringLiteral("createOrderPage"));
  buildView();
  controller_.updates().subscribe(
      [this](const QString& id) {
        if (id == CreateOrderController::kUpdateId) onBuild();
      },
      lifetime_);
  contentReady_.changes([this](bool) { syncBodyVisibility(); }, lifetime_);
  onBuild();
}

CreateOrderPage::~CreateOrderPage() { lifetime_.release(); }

void CreateOrderPage::onBuild() {
  controller_.setWindowContext(this);
  controller_.bindManagedWindowId(managedWindowId_);
  // Not a coroutine itself: the closure may be replaced while a close runs.
  controller_.setCloseWindowCallback([this, guard = lifetime_.guard()]() -> QCoro::Task<void> {
    if (!guard) return []() -> QCoro::Task<void> { co_return; }();
    return handleClose();
  });
  scheduleInitialResizeIfNeeded();
  // Trades can ask for a rebuild many times a frame: the form catches up once.
  form_->scheduleRefresh();
}

void CreateOrderPage::buildView() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  scroll_ = newKitVerticalScrollArea(this);
  outer->addWidget(scroll_);

  column_ = new QWidget();
  column_->setObjectName(QStringLiteral("createOrderContent"));
  auto* column = new QVBoxLayout(column_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  titleBar_ = buildTitleBar();
  column->addWidget(titleBar_);
  form_ = new CreateOrderForm(controller_, [this] { scheduleResizeWindowToContent(); });
  body_ = new WindowBody(form_, WindowBodyOptions{.border = false});
  QSizePolicy policy = body_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  body_->setSizePolicy(policy);
  column->addWidget(body_);
  column->addStretch(1);
  scroll_->setWidget(column_);
  column_->installEventFilter(this);
  body_->installEventFilter(this);
  syncBodyVisibility();
}

WindowTitleBar* CreateOrderPage::buildTitleBar() {
  auto* center = new TextWidget({.text = titleCenterText(),
                                 .literal = true,
                                 .color = KitColorRole::strongText,
                                 .size = kCenterTextSize,
                                 .maxLines = 1,
                                 .softWrap = false,
                                 .textAlign = TextAlign::center});
  center->setObjectName(QStringLiteral("createOrderTitleCenter"));
  auto* bar = new WindowTitleBar(
      WindowTitleBarOptions{.leftTitle = title_, .closeAction = [this] { handleTitleClose(); }, .centerContent = center});
  if (!managedWindowId_.trimmed().isEmpty()) WindowBarBinding::bind(*bar);
  return bar;
}

QString CreateOrderPage::titleCenterText() const {
  QString text = QStringLiteral(" ") + controller_.prefix().current() + controller_.suffix().current();
  if (controller_.type().current() != QStringLiteral("Spot")) text += u' ' + kw::tr(QStringLiteral("perpetual"));
  return text;
}

void CreateOrderPage::syncBodyVisibility() {
  const bool hidden = !managedWindowId_.trimmed().isEmpty() && !contentReady_.current();
  body_->setVisible(!hidden);
}

bool CreateOrderPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == column_ || watched == body_) && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
    scheduleResizeWindowToContent();
  }
  return KitWidget::eventFilter(watched, event);
}

void CreateOrderPage::scheduleInitialResizeIfNeeded() {
  if (initialResizeScheduled_) return;
  initialResizeScheduled_ = true;
  if (managedWindowId_.trimmed().isEmpty()) {
    contentReady_.set(true);
    return;
  }
  // After the first frame: ask for the height; after the frame that
  // follows, wait a little more and reveal the body.
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard) return;
    scheduleResizeWindowToContent();
    scheduler().post([this, guard] {
      if (!guard) return;
      scheduler().singleShot(kRevealDelayMs, [this, guard] {
        if (guard) contentReady_.set(true);
      });
    });
  });
}

void CreateOrderPage::scheduleResizeWindowToContent() {
  if (resizePending_) return;
  resizePending_ = true;
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard) return;
    scheduler().post([this, guard] {
      if (!guard) return;
      resizePending_ = false;
      resizeWindowToContentNow();
    });
  });
}

double CreateOrderPage::resolveDesiredHeight() const {
  const int width = column_->width() > 0 ? column_->width() : static_cast<int>(kWidth);
  double sum = 0;
  for (QWidget* part : {static_cast<QWidget*>(titleBar_), static_cast<QWidget*>(body_)}) {
    const int height = part->hasHeightForWidth() ? part->heightForWidth(width) : -1;
    sum += height > 0 ? height : part->sizeHint().height();
  }
  if (std::isfinite(sum) && sum > 0) return sum;
  return column_->height();
}

void CreateOrderPage::resizeWindowToContentNow() {
  if (column_ == nullptr || !column_->isVisible() || column_->width() <= 0) return;
  if (managedWindowId_.trimmed().isEmpty()) return;
  auto* manager = tryFind<AppWindowManagerService>();
  if (manager == nullptr) return;
  const double desired = resolveDesiredHeight();
  if (!std::isfinite(desired) || desired <= 0) return;
  if (lastAppliedHeight_ && std::abs(*lastAppliedHeight_ - desired) < kMinHeightChange) return;
  lastAppliedHeight_ = desired;
  manager->resizeManagedWindowHeight(managedWindowId_, desired);
}

QCoro::Task<void> CreateOrderPage::handleClose() {
  if (!closeCallback_) co_return;
  auto closeTask = closeCallback_();
  co_await std::move(closeTask);
}

void CreateOrderPage::handleTitleClose() {
  spawn([](CreateOrderPage* page, LifetimeGuard guard) -> QCoro::Task<void> {
    try {
      if (!guard) co_return;
      auto closeTask = page->handleClose();
      co_await std::move(closeTask);
    } catch (...) {
      debugPrint(QStringLiteral("关闭创建订单窗口失败: ") + describeException(std::current_exception()) + u'\n');
    }
  }(this, lifetime_.guard()));
}

}  // namespace kw
