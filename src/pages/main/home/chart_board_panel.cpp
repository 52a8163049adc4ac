#include "pages/main/home/chart_board_panel.h"

#include "common/i18n/translation.h"
#include "common/utils/app_alert_dialog.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "foundation/scheduler.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/loaders/loading_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_drop_target.h"
#include "pages/window/blueprint_trade_mount/chart_mounted_blueprint_badge.h"
#include "pages/window/chart/chart_window_chart_view.h"
#include "pages/window/chart/chart_window_page.h"
#include "pages/window/chart/chart_window_panel.h"
#include "pages/window/depth/depth_page.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "kit/components/chart/chart_window_openers.h"
#include "services/platform/trade_platform_service.h"
#include "services/settings/config_service.h"
#include "trading/chart_window/chart_window_model.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kw {

namespace {

constexpr KitColorRole kActiveText = KitColorRole::strongText;
constexpr KitColorRole kInactiveText = KitColorRole::secondaryText;
constexpr KitColorRole kChartGround = KitColorRole::chartGround;
constexpr KitColorRole kFrameLine = KitColorRole::raised;

QString contractTagOf(const ChartWindowModel& model) {
  if (model.type().trimmed().toUpper() != QLatin1String("FUTURES")) return {};
  try {
    return TradePlatform::getTradePlatformService().buildContractTag(model.symbol());
  } catch (...) {
    return {};  // no exchange service of the data source: no tag
  }
}

// The board's controller outlives its panels: while the panel is there, so
// is the controller; a panel gone meanwhile leaves nothing to close.
QCoro::Task<void> detachChart(QPointer<QWidget> panel, HomeController* controller,
                              HomeController::ChartIdentity identity, std::vector<ChartIndicator> indicators) {
  try {
    auto open = ChartWindowPage::openWindowFromContext(panel.data(), identity.interval, identity.mode,
                                                       identity.prefix, identity.suffix, identity.symbol,
                                                       identity.type, std::move(indicators));
    co_await std::move(open);
    if (panel) controller->closeChartWindow(identity);
  } catch (...) {
    debugPrint(QStringLiteral("[ChartBoardPanel] chart window not opened: ") +
               describeException(std::current_exception()));
  }
}

}  // namespace

// ---- Header ------------------------------------------------------------------

// Title, contract, interval and the four window buttons; dragging it moves
// the panel, a double click maximises it.
class ChartBoardPanel::Header : public QWidget {
 public:
  Header(ChartBoardPanel& panel) : QWidget(&panel), panel_(panel) {
    setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(6);
    row->addWidget(IconWidget::svg(QStringLiteral("assets/svg/chart_icon.svg"), {.size = 14}, this));
    title_ = new TextWidget({.text = titleOf(*panel.model_), .weight = QFont::DemiBold, .maxLines = 1,
                             .softWrap = false, .overflow = TextOverflow::ellipsis},
                            this);
    row->addWidget(title_, 0);
    tag_ = new TextWidget({.text = contractTagOf(*panel.model_), .literal = true, .size = 10, .maxLines = 1,
                           .softWrap = false, .overflow = TextOverflow::ellipsis},
                          this);
    tag_->setVisible(!tag_->options().text.isEmpty());
    row->addWidget(tag_);
    // The exchange words the tag in the language of the moment (with a
    // contract's date on some), so a new language asks it again.
    Translations::instance().changes().subscribe([this] { tag_->setSourceText(contractTagOf(*panel_.model_)); },
                                                 lifetime_);
    arrow_ = IconWidget::svg(QStringLiteral("assets/svg/arrow_right.svg"), {.size = 10}, this);
    row->addWidget(arrow_);
    interval_ = new TextWidget(
        {.text = ChartBoardLayout::headerIntervalLabel(panel.model_->interval()), .weight = QFont::DemiBold}, this);
    row->addWidget(interval_);
    row->addSpacing(4);
    badge_ = new ChartMountedBlueprintBadge(panel.model_->symbol(), panel.model_->type(), panel.model_->interval(),
                                            panel.key_, this);
    row->addWidget(badge_);
    row->addStretch(1);
    const auto button = [&](const char* icon, double size, const char* tooltip, std::function<void()> tap) {
      auto* b = new ButtonWidget({.type = ButtonWidgetType::icon,
                                  .onTap = KitAction<>(std::move(tap)),
                                  .icon = IconWidget::svg(QString::fromLatin1(icon), {.size = size}),
                                  .iconColor = kInactiveText,
                                  .iconHoverColor = kActiveText,
                                  .tooltip = QString::fromLatin1(tooltip),
                                  .width = 20,
                                  .height = 20},
                                 this);
      row->addWidget(b);
      return b;
    };
    HomeController& controller = panel.controller_;
    ChartBoardPanel* self = &panel;
    button("assets/svg/min.svg", 10, "minimize_window", [self, &controller] { controller.minimizeChartWindow(*self->model_); });
    button("assets/svg/maximize.svg", 10, "maximize_restore_window", [self, &controller] {
      controller.setActiveChartWindowKey(self->key_);
      controller.toggleChartMaximized();
    });
    // Detaches the chart: the window opens with the panel's indicators, then
    // the panel closes; when opening fails the panel stays.
    button("assets/svg/new_window.svg", 11, "new_window", [self, &controller] {
      const ChartWindowModel& m = *self->model_;
      spawn(detachChart(QPointer<QWidget>(self), &controller,
                        {.symbol = m.symbol(), .prefix = m.prefix(), .suffix = m.suffix(), .type = m.type(),
                         .mode = m.mode(), .extra = m.extra(), .interval = m.interval()},
                        self->model_->indicators().items()));
    });
    button("assets/svg/close.svg", 10, "close_window", [self, &controller] {
      const ChartWindowModel& m = *self->model_;
      controller.closeChartWindow({.symbol = m.symbol(), .prefix = m.prefix(), .suffix = m.suffix(), .type = m.type(),
                                   .mode = m.mode(), .extra = m.extra(), .interval = m.interval()});
    });
    syncActive(false);
  }

  ChartMountedBlueprintBadge* badge() const { return badge_; }

  void syncActive(bool active) {
    active_ = active;
    const KitColor color = active ? kActiveText : kInactiveText;
    for (TextWidget* text : {title_, tag_, interval_}) {
      TextWidgetOptions o = text->options();
      o.color = color;
      text->setOptions(o);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, KitColor(active_ ? KitColorRole::panelHeaderActiveTop : KitColorRole::panelHeaderTop).resolve());
    ground.setColorAt(1, KitColor(active_ ? KitColorRole::panelHeaderActiveBottom : KitColorRole::panelHeaderBottom).resolve());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 4), 4, 4);
    p.setClipRect(rect());
    p.fillPath(path, ground);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    panel_.host_.startDrag(panel_.key_, event->globalPosition());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) panel_.host_.updateDrag(panel_.key_, event->globalPosition());
  }
  void mouseReleaseEvent(QMouseEvent*) override { panel_.host_.endDrag(panel_.key_); }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    panel_.controller_.setActiveChartWindowKey(panel_.key_);
    panel_.controller_.toggleChartMaximized();
  }

 private:
  ChartBoardPanel& panel_;
  TextWidget* title_ = nullptr;
  TextWidget* tag_ = nullptr;
  IconWidget* arrow_ = nullptr;
  TextWidget* interval_ = nullptr;
  ChartMountedBlueprintBadge* badge_ = nullptr;
  bool active_ = false;
  Lifetime lifetime_;
};

// ---- Resize grips ------------------------------------------------------------

// An invisible band along one edge: the panel's hit test decides the handle
// (a corner where two bands meet) and the cursor.
class ChartBoardPanel::Grip : public QWidget {
 public:
  explicit Grip(ChartBoardPanel& panel) : QWidget(&panel), panel_(panel) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    if (event->buttons() & Qt::LeftButton) {
      panel_.host_.updateResize(panel_.key_, event->globalPosition());
      return;
    }
    setCursor(cursorFor(handleAt(event->position())));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const ChartBoardLayout::ResizeHandle handle = handleAt(event->position());
    if (handle == ChartBoardLayout::ResizeHandle::none) return;
    panel_.host_.startResize(panel_.key_, event->globalPosition(), handle);
  }
  void mouseReleaseEvent(QMouseEvent*) override { panel_.host_.endResize(panel_.key_); }
  void leaveEvent(QEvent*) override { unsetCursor(); }

 private:
  ChartBoardLayout::ResizeHandle handleAt(QPointF local) const {
    return ChartBoardLayout::hitResizeHandle(mapTo(&panel_, local.toPoint()), QSizeF(panel_.size()));
  }
  static QCursor cursorFor(ChartBoardLayout::ResizeHandle handle) {
    using H = ChartBoardLayout::ResizeHandle;
    switch (handle) {
      case H::left:
      case H::right:
        return Qt::SizeHorCursor;
      case H::top:
      case H::bottom:
        return Qt::SizeVerCursor;
      case H::topLeft:
      case H::bottomRight:
        return Qt::SizeFDiagCursor;
      case H::topRight:
      case H::bottomLeft:
        return Qt::SizeBDiagCursor;
      case H::none:
        break;
    }
    return Qt::ArrowCursor;
  }

  ChartBoardPanel& panel_;
};

// ---- Panel -------------------------------------------------------------------

ChartBoardPanel::ChartBoardPanel(HomeController& controller, std::shared_ptr<ChartWindowModel> model,
                                 ChartBoardPanelHost host, QWidget* parent)
    : QWidget(parent), controller_(controller), model_(std::move(model)), host_(std::move(host)) {
  key_ = controller_.chartWindowKey(*model_);
  // The chart's top bar lays itself on the panel's ground.
  QPalette ground = palette();
  ground.setColor(QPalette::Window, KitColor(kChartGround).resolve());
  setPalette(ground);
  header_ = new Header(*this);
  buildBody();
  leftGrip_ = new Grip(*this);
  rightGrip_ = new Grip(*this);
  bottomGrip_ = new Grip(*this);
  model_->loading().changes([this](const bool&) { syncBody(); }, lifetime_);
  model_->klines().changes([this](const KLineSeries&) { syncBody(); }, lifetime_);
  model_->setShowContext(this);
  watchPresses(this);
  syncMaximized();
  syncActive();
  syncBody();
}

ChartBoardPanel::~ChartBoardPanel() {
  lifetime_.release();
  if (model_->showContext() == this) model_->setShowContext(nullptr);
}

QString ChartBoardPanel::titleOf(const ChartWindowModel& model) {
  if (!model.prefix().isEmpty() && !model.suffix().isEmpty()) return model.prefix() + model.suffix();
  return model.symbol();
}

void ChartBoardPanel::buildBody() {
  body_ = new QWidget;
  bodyStack_ = new QStackedLayout(body_);
  bodyStack_->setContentsMargins(0, 0, 0, 0);

  loadingView_ = new QWidget(body_);
  auto* loading = new QVBoxLayout(loadingView_);
  loading->addStretch(1);
  loading->addWidget(new TextWidget({.text = model_->prefix() + model_->suffix(),
                                     .color = KitColorRole::accent,
                                     .size = 42,
                                     .weight = QFont::Bold,
                                     .textAlign = TextAlign::center},
                                    loadingView_));
  auto* bar = new LoadingBar({}, loadingView_);
  bar->setFixedWidth(300);
  loading->addWidget(bar, 0, Qt::AlignHCenter);
  loading->addStretch(1);
  bodyStack_->addWidget(loadingView_);

  emptyView_ = new QWidget(body_);
  auto* empty = new QVBoxLayout(emptyView_);
  empty->addWidget(new TextWidget({.text = QStringLiteral("no_candlestick_data"),
                                   .color = kInactiveText,
                                   .textAlign = TextAlign::center},
                                  emptyView_),
                   0, Qt::AlignCenter);
  bodyStack_->addWidget(emptyView_);

  chartView_ = new ChartWindowChartView(*model_, body_);
  chartView_->setOptionsHook([this](JovChartWidgetOptions& o) { decorateChart(o); });
  bodyStack_->addWidget(chartView_);
  dropTarget_ = new BlueprintTradeMountDropTarget(model_->symbol(), model_->type(), model_->interval(), key_, body_,
                                                  this);
}

void ChartBoardPanel::decorateChart(JovChartWidgetOptions& o) {
  ChartWindowModel& m = *model_;
  o.showSymbolTitle = m.maximized().current();
  o.symbolName = m.prefix() + m.suffix();
  o.symbolSuffix = m.suffix();
  o.pointerMode = controller_.pointerMode.current();
  if (auto* config = tryFind<ConfigService>()) o.showOhlc = config->defaultShowOhlc();
  const LifetimeGuard guard = lifetime_.guard();
  o.onLoadMore = [this, guard](ChartInteractionHandler::LoadMoreDone done) {
    if (!guard) return;
    const size_t before = model_->klines().current() ? model_->klines().current()->size() : 0;
    spawn([](ChartBoardPanel* self, LifetimeGuard alive, size_t count,
             ChartInteractionHandler::LoadMoreDone finished) -> QCoro::Task<void> {
      auto load = self->controller_.loadMoreHistory(*self->model_);
      co_await std::move(load);
      if (!alive) co_return;
      const KLineSeries& now = self->model_->klines().current();
      if (finished) finished(now && now->size() > count);
    }(this, guard, before, std::move(done)));
  };
  // A side without a trade yet shows the price the order would start from.
  double reference = m.lastPrice().current();
  const KLineSeries& candles = m.klines().current();
  if (!(reference > 0) && candles && !candles->empty()) reference = candles->back().close;
  o.quickBuyPrice = m.quickBuyPrice().current().value_or(reference);
  o.quickSellPrice = m.quickSellPrice().current().value_or(reference);
  o.quickTradeAmount = m.quickTradeAmount().current();
  o.onQuickAmountChanged = [this, guard](double amount) {
    if (guard) model_->quickTradeAmount().set(amount);
  };
  o.onQuickBuyTap = [this, guard] {
    if (guard) controller_.submitQuickTradeOrder(*model_, OrderSide::buy);
  };
  o.onQuickSellTap = [this, guard] {
    if (guard) controller_.submitQuickTradeOrder(*model_, OrderSide::sell);
  };
  o.onDepthTap = [this, guard] {
    if (!guard) return;
    const ChartWindowOpenerSymbol chart = chartWindowOpenerSymbol(*model_);
    const std::optional<QString> mode = chart.mode.trimmed().isEmpty() ? std::nullopt : std::optional(chart.mode);
    spawn(DepthPage::show(window(), mode, chart.symbol, chart.marketType));
  };
}

void ChartBoardPanel::syncBody() {
  if (model_->disposed()) return;
  const KLineSeries& candles = model_->klines().current();
  if (model_->loading().current()) {
    bodyStack_->setCurrentWidget(loadingView_);
  } else if (!candles || candles->empty()) {
    bodyStack_->setCurrentWidget(emptyView_);
  } else {
    bodyStack_->setCurrentWidget(chartView_);
  }
}

ChartMountedBlueprintBadge* ChartBoardPanel::mountBadge() const { return header_->badge(); }

void ChartBoardPanel::syncActive() { header_->syncActive(host_.isActive && host_.isActive(key_)); }

void ChartBoardPanel::syncMaximized() {
  header_->setVisible(!model_->maximized().current());
  if (chartView_) chartView_->rebuildNow();
  layoutChildren();
  update();
}

void ChartBoardPanel::layoutChildren() {
  const bool maximized = model_->maximized().current();
  const int top = maximized ? 0 : kHeaderHeight;
  header_->setGeometry(0, 0, width(), kHeaderHeight);
  // Outside the maximised state the chart sits inside a one-pixel frame on
  // its left, right and bottom.
  const int inset = maximized ? 0 : 1;
  dropTarget_->setGeometry(inset, top, std::max(0, width() - 2 * inset), std::max(0, height() - top - inset));
  const int band = int(ChartBoardLayout::kResizeBand);
  leftGrip_->setGeometry(0, 0, band, height());
  rightGrip_->setGeometry(width() - band, 0, band, height());
  bottomGrip_->setGeometry(0, height() - band, width(), band);
  for (QWidget* grip : {static_cast<QWidget*>(leftGrip_), static_cast<QWidget*>(rightGrip_),
                        static_cast<QWidget*>(bottomGrip_)}) {
    grip->raise();
  }
}

void ChartBoardPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void ChartBoardPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (model_->maximized().current()) {
    p.fillRect(rect(), KitColor(kChartGround).resolve());
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  p.fillPath(path, KitColor(kChartGround).resolve());
  p.setPen(QPen(KitColor(kFrameLine).resolve(), 1));
  p.drawPath(path);
}

// Every press inside the panel makes it the active chart before the child
// sees it; a secondary press on the chart opens the board's menu.
void ChartBoardPanel::watchPresses(QWidget* root) {
  root->installEventFilter(this);
  for (QWidget* child : root->findChildren<QWidget*>()) child->installEventFilter(this);
}

bool ChartBoardPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    if (auto* added = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watchPresses(added);
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    host_.activate(key_);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (press->button() == Qt::RightButton && widget && (widget == chartView_ || chartView_->isAncestorOf(widget))) {
      host_.openContextMenu(key_, press->globalPosition().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kw
