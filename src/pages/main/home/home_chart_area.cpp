/*
 * Stacks the chart tools bar, the board of chart windows and a scrolling strip of tabs, and keeps
 * them in step with the controller. Taps on tabs and buttons only call the controller; its
 * observables then report back, and the handlers here rebuild or refresh the tabs and the right
 * toolbar and tell the tools bar that the active window may have changed. The tabs, the tools and
 * the right toolbar find the active window through one resolver, which falls back to the last
 * window in the list. Subscriptions on single models have their own lifetime, renewed with each
 * rebuild of the tabs.
 */
#include "pages/main/home/home_chart_area.h"

#include "common/i18n/translation.h"
#include "common/utils/general_utils.h"
#include "common/utils/trade_platform.h"
#include "foundation/async.h"
#include "kit/components/chart/tools_bar/chart_tools_bar.h"
#include "kit/components/chart/tools_bar/chart_tools_bar_core.h"
#include "kit/style/kit_color.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_scroll_bar.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/controllers/home_controller.h"
#include "pages/main/home/chart_window_board.h"
#include "pages/main/home/home_chart_panel.h"
#include "pages/window/indicators/indicators_window_page.h"
#include "services/platform/trade_platform_service.h"
#include "trading/chart_window/chart_window_model.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

namespace kw {

namespace {

constexpr KitColorRole kLine = KitColorRole::raised;
constexpr KitColorRole kGrey = KitColorRole::secondaryText;
constexpr KitColorRole kWhite = KitColorRole::strongText;
constexpr KitColorRole kAccent = KitColorRole::accent;

// Fills its whole rectangle, so its thickness is whatever height the owner gives it.
class Line : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), KitColor(kLine).resolve()); }
};

ButtonWidget* iconButton(const char* icon, double iconSize, const QString& tooltip, double edge,
                         std::function<void()> tap, QWidget* parent) {
  return new ButtonWidget({.type = ButtonWidgetType::icon,
                           .onTap = KitAction<>(std::move(tap)),
                           .icon = IconWidget::svg(QString::fromLatin1(icon), {.size = iconSize}),
                           .iconColor = kGrey,
                           .iconHoverColor = kWhite,
                           .tooltip = tooltip,
                           .width = edge,
                           .height = edge},
                          parent);
}

}  // namespace

// One chart's tab: its text, a restore icon while minimised, and the active
// chart's lighter ground and accent underline.
class HomeChartArea::Tab : public QWidget {
 public:
  Tab(HomeChartArea& area, std::shared_ptr<ChartWindowModel> model, QWidget* parent)
      : QWidget(parent), area_(area), model_(std::move(model)) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kTabRowHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(4);
    text_ = new TextWidget({.text = tabText(*model_), .literal = true, .size = 11, .maxLines = 1, .softWrap = false},
                           this);
    row->addWidget(text_);
    // The contract tag and interval name are worded when made: a new
    // language makes them again.
    Translations::instance().changes().subscribe([this] { text_->setSourceText(tabText(*model_)); }, lifetime_);
    restoreIcon_ = IconWidget::svg(QStringLiteral("assets/svg/restore_window.svg"), {.size = 12}, this);
    row->addWidget(restoreIcon_);
    sync();
  }

  const std::shared_ptr<ChartWindowModel>& model() const { return model_; }
  QString text() const { return text_->options().text; }

  // Works out the tab's look from the controller. With no active key set, the tab of the window
  // that resolveActiveWindow() falls back to counts as active, so the strip marks the same chart
  // that the tools act on.
  void sync() {
    const QString key = area_.controller_.chartWindowKey(*model_);
    const QString activeKey = area_.controller_.activeChartWindowKey.current();
    ChartWindowModel* fallback = area_.resolveActiveWindow();
    active_ = activeKey.isEmpty() ? (fallback == model_.get()) : activeKey == key;
    // The options are copied and only the colour is changed, so the text that a language change
    // may have renewed stays.
    TextWidgetOptions o = text_->options();
    o.color = active_ ? kWhite : kGrey;
    text_->setOptions(o);
    restoreIcon_->setVisible(model_->minimized().current());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!active_) return;
    QPainter p(this);
    p.fillRect(rect(), KitColor(KitColorRole::tabActive).resolve());
    p.fillRect(QRectF(0, height() - 1.5, width(), 1.5), KitColor(kAccent).resolve());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release outside the tab does nothing, so a press can be taken back by moving off before
    // letting go.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // A minimised window is restored; any other is only made active. The tab does not repaint
    // itself here but waits for sync(), which the change in the controller brings about.
    if (model_->minimized().current()) {
      area_.controller_.restoreChartWindow(*model_);
    } else {
      area_.controller_.setActiveChartWindowKey(area_.controller_.chartWindowKey(*model_));
    }
  }

 private:
  HomeChartArea& area_;
  std::shared_ptr<ChartWindowModel> model_;
  TextWidget* text_ = nullptr;
  IconWidget* restoreIcon_ = nullptr;
  Lifetime lifetime_;
  bool active_ = false;
};

HomeChartArea::HomeChartArea(HomeController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
  toolbarRow_ = new QWidget(this);
  auto* toolbarLayout = new QHBoxLayout(toolbarRow_);
  toolbarLayout->setContentsMargins(0, 0, 4, 0);
  toolbarLayout->setSpacing(0);
  ChartToolsBarOptions tools;
  tools.pointerMode = &controller_.pointerMode;
  // Resolved at each call and not once, so the tools act on the window active at that moment; none
  // is returned while the list is empty.
  tools.resolveActiveWindow = [this]() -> std::optional<ChartPanel> {
    ChartWindowModel* active = resolveActiveWindow();
    if (!active) return std::nullopt;
    return homeChartPanel(controller_, *active);
  };
  tools.onGridArrange = [this] { controller_.requestArrangeWindows(); };
  tools.onColumnArrange = [this] { controller_.requestColumnArrangeWindows(); };
  tools.activeWindowChanged = &activeWindowChanged_;
  tools.openIndicators = [](QWidget* where, ObservableList<ChartIndicator>& list,
                            std::function<void(const ChartIndicatorOption&)> toggle) {
    // The window's task is handed to spawn(), so this callback returns without waiting for the
    // window to be closed.
    spawn(IndicatorsWindowPage::show(where, &list, std::move(toggle)));
  };
  toolsBar_ = ChartToolsBar(std::move(tools)).build(toolbarRow_);
  toolbarLayout->addWidget(toolsBar_, 1);
  rightToolbar_ = new QWidget(toolbarRow_);
  rightToolbarLayout_ = new QHBoxLayout(rightToolbar_);
  rightToolbarLayout_->setContentsMargins(0, 0, 0, 0);
  rightToolbarLayout_->setSpacing(2);
  toolbarLayout->addWidget(rightToolbar_);

  divider_ = new Line(this);
  // The board gets a lookup and not the tabs themselves, because rebuildTabs() replaces every tab
  // widget and a kept pointer would go stale.
  board_ = new ChartWindowBoard(controller_, [this](const QString& key) { return tabRectInBoard(key); }, this);

  tabStrip_ = new QWidget(this);
  auto* strip = new QVBoxLayout(tabStrip_);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  auto* stripLine = new Line(tabStrip_);
  stripLine->setFixedHeight(1);
  strip->addWidget(stripLine);
  auto* tabsRowHolder = new QWidget(tabStrip_);
  auto* tabsRow = new QHBoxLayout(tabsRowHolder);
  tabsRow->setContentsMargins(0, 0, 4, 0);
  tabsRow->setSpacing(2);
  tabScroll_ = new QScrollArea(tabsRowHolder);
  tabScroll_->setFrameShape(QFrame::NoFrame);
  tabScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tabScroll_->setFixedHeight(kTabRowHeight);
  tabScroll_->setFocusPolicy(Qt::NoFocus);
  // The row keeps the width that rebuildTabs() gives it. Were it resized with the viewport, the
  // tabs would be fitted to the visible width instead of keeping their own.
  tabScroll_->setWidgetResizable(false);
  tabRow_ = new QWidget();
  auto* tabLayout = new QHBoxLayout(tabRow_);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  tabLayout->setSpacing(0);
  // The tabs paint themselves: transparent without a style sheet.
  setKitTransparentContent(tabScroll_, tabRow_);
  tabsRow->addWidget(tabScroll_, 1);
  tabsRow->addWidget(iconButton("assets/svg/arrow_left.svg", 10, QStringLiteral("scroll_left"), 22,
                                [this] { scrollTabs(-1); }, tabsRowHolder));
  tabsRow->addWidget(iconButton("assets/svg/arrow_right.svg", 10, QStringLiteral("scroll_right"), 22,
                                [this] { scrollTabs(1); }, tabsRowHolder));
  strip->addWidget(tabsRowHolder);
  strip->addStretch(1);

  // The tabs come first and the signal last, so whoever listens to it finds tabs that already
  // match the new list.
  controller_.chartWindows.changes([this](const auto&) {
    rebuildTabs();
    rebuildRightToolbar();
    activeWindowChanged_.emit();
  }, lifetime_);
  // The set of windows is the same here, so the tabs are only refreshed; this also keeps the
  // strip's scroll position.
  controller_.activeChartWindowKey.changes([this](const QString&) {
    for (auto& [key, tab] : tabs_) tab->sync();
    rebuildRightToolbar();
    activeWindowChanged_.emit();
  }, lifetime_);
  controller_.isChartMaximized.changes([this](const bool&) { rebuildRightToolbar(); }, lifetime_);
  // The subscriptions above serve later changes; the state at construction is shown by these two
  // calls.
  rebuildTabs();
  rebuildRightToolbar();
}

// Both lifetimes end before any member or child widget goes, so a late change of a model or of the
// controller cannot run a rebuild on an area half destroyed.
HomeChartArea::~HomeChartArea() {
  modelWatch_.release();
  lifetime_.release();
}

// Finds the window under the active key, or else the last one in the list: with windows a and c
// and an active key b, the result is c. It is null only for an empty list. The pointer is borrowed
// from the controller's list, so it should not be kept across a change of that list.
ChartWindowModel* HomeChartArea::resolveActiveWindow() const {
  const auto& items = controller_.chartWindows.items();
  if (items.empty()) return nullptr;
  const QString active = controller_.activeChartWindowKey.current();
  if (!active.isEmpty()) {
    for (const auto& model : items) {
      if (controller_.chartWindowKey(*model) == active) return model.get();
    }
  }
  return items.back().get();
}

// Joins prefix and suffix, adds a contract tag for futures, and ends with the interval's name: BTC
// and USDT without a tag give "BTCUSDT - " and the name. The type is trimmed and raised to upper
// case first, so " futures " counts too.
QString HomeChartArea::tabText(const ChartWindowModel& model) {
  QString text = model.prefix() + model.suffix();
  if (model.type().trimmed().toUpper() == QLatin1String("FUTURES")) {
    try {
      const QString tag = TradePlatform::getTradePlatformService().buildContractTag(model.symbol());
      // The tag is added as the last step of the try block, so a throw from the service leaves the
      // text as prefix and suffix, and the interval still follows.
      if (!tag.isEmpty()) text += u' ' + tag;
    } catch (...) {
      // No exchange service of the data source: no tag.
    }
  }
  return text + QStringLiteral(" - ") + GeneralUtils::getIntervalName(model.interval());
}

// Walks the controller's list and not tabs_, so the texts come in the order in which the tabs are
// laid out.
QStringList HomeChartArea::tabTexts() const {
  QStringList out;
  for (const auto& model : controller_.chartWindows.items()) {
    if (const auto found = tabs_.find(controller_.chartWindowKey(*model)); found != tabs_.end()) {
      out << found->second->text();
    }
  }
  return out;
}

QWidget* HomeChartArea::tabFor(const QString& windowKey) const {
  const auto found = tabs_.find(windowKey);
  return found == tabs_.end() ? nullptr : found->second;
}

// Replaces every tab widget, in the order of the controller's list. Tab pointers taken before this
// call must not be used after it; look them up again by window key.
void HomeChartArea::rebuildTabs() {
  // Drops the watches on the former models first. Without this, a window that stays in the list
  // would gain one more watch at each rebuild.
  modelWatch_.release();
  auto* layout = static_cast<QHBoxLayout*>(tabRow_->layout());
  for (auto& [key, tab] : tabs_) {
    layout->removeWidget(tab);
    // The old tab lives on until control returns to the event loop, so an event handler of its own
    // still on the stack can finish. It has left the layout already and adds nothing to the new
    // row's width.
    tab->deleteLater();
  }
  tabs_.clear();
  for (const auto& model : controller_.chartWindows.items()) {
    const QString key = controller_.chartWindowKey(*model);
    auto* tab = new Tab(*this, model, tabRow_);
    // Shown at once because a layout leaves hidden widgets out of its size, and the row's width is
    // taken further down in this same call.
    tab->show();
    tab->setObjectName(controller_.getChartNavItemKey(key));
    layout->addWidget(tab);
    tabs_[key] = tab;
    // Captures the key and not the tab, and looks the tab up when the change comes. The toolbar is
    // rebuilt as well, since its restore button is worded by the minimised state.
    model->minimized().changes([this, key](const bool&) {
      if (auto found = tabs_.find(key); found != tabs_.end()) found->second->sync();
      rebuildRightToolbar();
    }, modelWatch_);
  }
  for (auto& [key, tab] : tabs_) tab->sync();
  // The scroll area does not size the row, so the layout is brought up to date and the row is
  // resized to it by hand; otherwise the row would keep the width of the former tabs and the
  // scroll range would be wrong.
  tabRow_->layout()->activate();
  tabRow_->resize(tabRow_->sizeHint().width(), kTabRowHeight);
  // With no chart the strip keeps its height and shows nothing.
  for (QWidget* part : tabStrip_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Only the contents are hidden. The strip's own height is set in resizeEvent(), so the board
    // does not move when the first chart opens or the last one closes.
    part->setVisible(!controller_.chartWindows.empty());
  }
}

// Makes the minimise, restore and close buttons anew while the chart is maximised, and leaves the
// bar empty and hidden otherwise. It runs after a change of the window list, the active key, the
// maximised state or any window's minimised state, because the restore button's tooltip depends on
// them.
void HomeChartArea::rebuildRightToolbar() {
  while (QLayoutItem* item = rightToolbarLayout_->takeAt(0)) {
    // A tap on one of these buttons can itself bring on the rebuild, for instance by changing the
    // active key, so the button must outlive its own handler.
    if (QWidget* w = item->widget()) w->deleteLater();
    // takeAt() gives up the layout item to the caller, and deleting it does not delete the widget
    // it holds.
    delete item;
  }
  if (!controller_.isChartMaximized.current()) {
    rightToolbar_->hide();
    return;
  }
  rightToolbar_->show();
  // Wraps an action so that the active window is looked up at the tap; no model pointer is held in
  // a button, and with no window left the tap does nothing.
  const auto withActive = [this](std::function<void(ChartWindowModel&)> act) {
    return [this, act = std::move(act)] {
      if (ChartWindowModel* active = resolveActiveWindow()) act(*active);
    };
  };
  ChartWindowModel* active = resolveActiveWindow();
  const bool minimized = active && active->minimized().current();
  rightToolbarLayout_->addWidget(iconButton("assets/svg/min.svg", 10, QStringLiteral("minimize_window"), 22,
                                            withActive([this](ChartWindowModel& m) { controller_.minimizeChartWindow(m); }),
                                            rightToolbar_));
  rightToolbarLayout_->addWidget(iconButton(
      "assets/svg/restore_window.svg", 12,
      minimized ? QStringLiteral("restore_window") : QStringLiteral("maximize_restore_window"), 22,
      withActive([this](ChartWindowModel& m) {
        // The active window may be the fallback, with no key set for it. The key is set first
        // because toggleChartMaximized() takes no window and is told of none here.
        controller_.setActiveChartWindowKey(controller_.chartWindowKey(m));
        if (m.minimized().current()) {
          controller_.restoreChartWindow(m);
        } else {
          controller_.toggleChartMaximized();
        }
      }),
      rightToolbar_));
  rightToolbarLayout_->addWidget(iconButton("assets/svg/close.svg", 10, QStringLiteral("close_window"), 22,
                                            withActive([this](ChartWindowModel& m) {
                                              // The window is named by copies of its values, not
                                              // by the model itself.
                                              controller_.closeChartWindow({.symbol = m.symbol(),
                                                                            .prefix = m.prefix(),
                                                                            .suffix = m.suffix(),
                                                                            .type = m.type(),
                                                                            .mode = m.mode(),
                                                                            .extra = m.extra(),
                                                                            .interval = m.interval()});
                                            }),
                                            rightToolbar_));
}

// Slides the strip one step, to the left for -1 and to the right for 1. The target is held within
// the bar's range, so a step to the left from 0 stays at 0, and nothing happens while all tabs
// fit.
void HomeChartArea::scrollTabs(int direction) {
  QScrollBar* bar = tabScroll_->horizontalScrollBar();
  if (!bar || bar->maximum() <= 0) return;
  const int target = std::clamp(bar->value() + direction * kScrollStep, 0, bar->maximum());
  // No start value is given, so the slide begins at the bar's present position. The bar owns the
  // animation, which also deletes itself when it stops.
  auto* slide = new QPropertyAnimation(bar, "value", bar);
  slide->setDuration(200);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  slide->setEndValue(target);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

int HomeChartArea::tabScrollOffset() const { return tabScroll_->horizontalScrollBar()->value(); }

// Gives a tab's rectangle in the board's coordinates, or none when the tab is missing, hidden or
// without width. The strip lies under the board, so the top is at or past the board's height. A
// tab scrolled out of view still has a rectangle, and its x may be negative or past the board's
// width.
std::optional<QRectF> HomeChartArea::tabRectInBoard(const QString& key) const {
  QWidget* tab = tabFor(key);
  if (!tab || !tab->isVisible() || tab->width() <= 0) return std::nullopt;
  const QPoint topLeft = tab->mapTo(const_cast<HomeChartArea*>(this), QPoint()) - board_->pos();
  return QRectF(QPointF(topLeft), QSizeF(tab->size()));
}

void HomeChartArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  const int toolbarHeight = ChartToolsBarCore::kHeight;
  toolbarRow_->setGeometry(0, 0, w, toolbarHeight);
  divider_->setGeometry(0, toolbarHeight, w, 1);
  const int boardTop = toolbarHeight + 1;
  // The board takes what the fixed rows leave: in a height of 600, a toolbar of 40 and a strip of
  // 30 would give a board of 529 from 41 and a strip from 570. In too small an area the board
  // shrinks to 0 and the strip runs past the bottom edge.
  const int boardHeight = std::max(0, height() - boardTop - kTabStripHeight);
  board_->setGeometry(0, boardTop, w, boardHeight);
  tabStrip_->setGeometry(0, boardTop + boardHeight, w, kTabStripHeight);
}

}  // namespace kw
