#include "pages/window/chart/chart_window_title_bar.h"

#include "common/i18n/translation.h"
#include "common/utils/trade_platform.h"
#include "engine/ui_engine.h"
#include "foundation/async.h"
#include "kit/components/title_bar_gestures.h"
#include "kit/components/window_bar.h"
#include "kit/components/window_chart_style_bar.h"
#include "kit/style/kit_palette.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/kit_widget.h"
#include "kit/widgets/text_widget.h"
#include "pages/main/home/chart_board_layout.h"
#include "services/platform/trade_platform_service.h"
#include "services/system/window_control_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace kw {
namespace {

constexpr KitColorRole kFocusedText = KitColorRole::strongText;
constexpr KitColorRole kUnfocusedText = KitColorRole::secondaryText;

// Each addresses the window that shows the view, else the runner's main window.
QCoro::Task<void> startDrag(std::optional<qint64> viewId, QPointF global) {
  if (viewId) return WindowControlService::startWindowDragByViewId(*viewId, global.x(), global.y());
  return WindowControlService::startCurrentWindowDrag(global.x(), global.y());
}

QCoro::Task<void> minimize(std::optional<qint64> viewId) {
  if (viewId) return WindowControlService::minimizeWindowByViewId(*viewId);
  return WindowControlService::minimizeCurrentWindow();
}

QCoro::Task<void> toggleMaximize(std::optional<qint64> viewId) {
  auto query = viewId ? WindowControlService::isWindowMaximizedByViewId(*viewId)
                      : WindowControlService::isCurrentWindowMaximized();
  const bool maximized = co_await std::move(query);
  if (maximized) {
    auto restore = viewId ? WindowControlService::unmaximizeWindowByViewId(*viewId)
                          : WindowControlService::unmaximizeCurrentWindow();
    co_await std::move(restore);
  } else {
    auto maximize = viewId ? WindowControlService::maximizeWindowByViewId(*viewId)
                           : WindowControlService::maximizeCurrentWindow();
    co_await std::move(maximize);
  }
}

// Leaving full screen also restores the window from maximised, so it comes
// back at its own size.
QCoro::Task<void> switchFullScreen(std::optional<qint64> viewId) {
  auto query = viewId ? WindowControlService::isWindowFullscreenByViewId(*viewId)
                      : WindowControlService::isCurrentWindowFullscreen();
  const bool fullScreen = co_await std::move(query);
  auto set = viewId ? WindowControlService::setWindowFullscreenByViewId(*viewId, !fullScreen)
                    : WindowControlService::setCurrentWindowFullscreen(!fullScreen);
  co_await std::move(set);
  if (!fullScreen) co_return;
  auto restore = viewId ? WindowControlService::unmaximizeWindowByViewId(*viewId)
                        : WindowControlService::unmaximizeCurrentWindow();
  co_await std::move(restore);
}

QString contractTag(const ChartWindowCustomBarInfo& info) {
  if (info.type != QLatin1String("Futures")) return {};
  try {
    return TradePlatform::getTradePlatformService().buildContractTag(info.symbol);
  } catch (...) {
    return {};  // no exchange service of the data source: no tag
  }
}

}  // namespace

ChartWindowCustomBar::ChartWindowCustomBar(ChartWindowCustomBarInfo info, std::function<void()> onClose,
                                           QWidget* parent)
    : QWidget(parent), info_(std::move(info)), onClose_(std::move(onClose)) {
  gestures_ = new TitleBarGestures(
      this, {.onButtons = [this](QPointF, QPointF globalPosition) { return insideTrafficLights(globalPosition); },
             .startDrag = [this](QPointF globalPress) { startWindowDrag(globalPress); },
             .toggleMaximize = [this] { toggleWindowMaximize(); }});
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  lights_ = new QWidget(this);
  lights_->setObjectName(QStringLiteral("trafficLights"));
  const LifetimeGuard guard = lifetime_.guard();
  close_ = new detail::WindowTrafficLightButton(WindowChartStyleBar::kCloseColor,
                                                QStringLiteral("assets/svg/mac_close.svg"),
                                                [this, guard] {
                                                  if (guard && onClose_) onClose_();
                                                },
                                                lights_);
  minimize_ = new detail::WindowTrafficLightButton(WindowChartStyleBar::kMinimizeColor,
                                                   QStringLiteral("assets/svg/mac_min.svg"),
                                                   [this] { minimizeWindow(); }, lights_);
  fullScreen_ = new detail::WindowTrafficLightButton(WindowChartStyleBar::kMaximizeColor,
                                                     QStringLiteral("assets/svg/mac_maximize.svg"),
                                                     [this] { toggleFullScreen(); }, lights_);
  const int size = detail::WindowTrafficLightButton::kSize;
  const int step = size + kLightsSpacing;
  close_->move(0, 0);
  minimize_->move(step, 0);
  fullScreen_->move(2 * step, 0);
  lights_->setFixedSize(2 * step + size, size);
  // The contract tag is the exchange's words in the language of the moment:
  // a new language asks for them again.
  Translations::instance().changes().subscribe(
      [this] {
        rebuildCenter();
        layoutParts();
      },
      lifetime_);
  lights_->installEventFilter(this);
  gestures_->watchButtons({close_, minimize_, fullScreen_});
  rebuildCenter();
  layoutParts();
}

ChartWindowCustomBar::~ChartWindowCustomBar() { lifetime_.release(); }

QString ChartWindowCustomBar::formatIntervalLabel(const QString& interval) {
  return ChartBoardLayout::headerIntervalLabel(interval);
}

QString ChartWindowCustomBar::nameOf(const ChartWindowCustomBarInfo& info) {
  const QString name = info.prefix.trimmed() + info.suffix;
  return name.isEmpty() ? info.title : name;
}

void ChartWindowCustomBar::setInfo(ChartWindowCustomBarInfo info) {
  if (info == info_) return;
  info_ = std::move(info);
  rebuildCenter();
  layoutParts();
}

QStringList ChartWindowCustomBar::centerTexts() const {
  QStringList texts;
  if (!center_) return texts;
  for (const TextWidget* text : center_->findChildren<TextWidget*>()) texts << text->text();
  return texts;
}

void ChartWindowCustomBar::setCenterAccessory(QWidget* accessory) {
  if (accessory_ == accessory) return;
  delete accessory_.data();
  accessory_ = accessory;
  rebuildCenter();
  layoutParts();
}

void ChartWindowCustomBar::rebuildCenter() {
  // The accessory outlives the centre it sits in.
  if (accessory_) accessory_->setParent(this);
  if (center_) center_->deleteLater();
  const KitColor color = windowFocused_ ? kFocusedText : kUnfocusedText;
  auto* center = new QWidget(this);
  auto* row = new QHBoxLayout(center);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(IconWidget::svg(QStringLiteral("assets/svg/chart_icon.svg"), {.size = 14}, center));
  row->addSpacing(8);
  row->addWidget(new TextWidget({.text = nameOf(info_),
                                 .literal = true,
                                 .color = color,
                                 .weight = QFont::DemiBold,
                                 .maxLines = 1,
                                 .softWrap = false,
                                 .overflow = TextOverflow::ellipsis},
                                center),
                 1);
  row->addSpacing(6);
  const QString tag = contractTag(info_);
  if (!tag.isEmpty()) {
    row->addWidget(
        new TextWidget({.text = tag, .literal = true, .color = color, .size = 11, .maxLines = 1, .softWrap = false},
                       center));
    row->addSpacing(6);
  }
  row->addWidget(IconWidget::svg(QStringLiteral("assets/svg/arrow_right.svg"), {.size = 14, .color = color}, center));
  row->addSpacing(6);
  row->addWidget(new TextWidget({.text = formatIntervalLabel(info_.interval),
                                 .literal = true,
                                 .color = color,
                                 .maxLines = 1,
                                 .softWrap = false},
                                center));
  if (accessory_) {
    row->addSpacing(8);
    row->addWidget(accessory_);
    accessory_->show();
  }
  center->installEventFilter(this);
  center_ = center;
  center_->show();
}

void ChartWindowCustomBar::layoutParts() {
  // Everything sits centred in the height above the bottom line.
  const int inner = kHeight - 1;
  lights_->move(kLightsLeft, (inner - lights_->height()) / 2);
  if (!center_) return;
  // The centre fills what the lights leave, and its row is centred in the bar.
  const int side = kLightsLeft + lights_->width() + kLightsSpacing;
  const QRect area = rect().adjusted(side, 0, -side, -1);
  const QSize hint = naturalSize(center_);
  const int w = qBound(0, hint.width(), qMax(0, area.width()));
  const int h = qBound(0, hint.height(), inner);
  center_->setGeometry(area.left() + (area.width() - w) / 2, (inner - h) / 2, w, h);
}

void ChartWindowCustomBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void ChartWindowCustomBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const KitPalette& palette = kitPalette().current();
  painter.fillRect(rect(), palette[kBackground]);
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette[kBottomLine]);
}

// ---- Window state ------------------------------------------------------------

bool ChartWindowCustomBar::event(QEvent* event) {
  // The view around the bar can change whenever the bar moves into another window.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) syncViewId();
  return QWidget::event(event);
}

void ChartWindowCustomBar::syncViewId() {
  EngineView* view = nullptr;
  for (QWidget* w = parentWidget(); w && !view; w = w->parentWidget()) view = qobject_cast<EngineView*>(w);
  const std::optional<qint64> id = view ? std::optional<qint64>(view->viewId()) : std::nullopt;
  if (view == observedView_ && id == viewId_) return;
  if (observedView_) disconnect(observedView_, nullptr, this, nullptr);
  observedView_ = view;
  viewId_ = id;
  if (view) connect(view, &EngineView::focusChanged, this, &ChartWindowCustomBar::onViewFocusChanged);
}

void ChartWindowCustomBar::onViewFocusChanged(qint64 viewId, bool focused) {
  if (!viewId_ || viewId != *viewId_ || focused == windowFocused_) return;
  windowFocused_ = focused;
  applyFocus();
}

void ChartWindowCustomBar::applyFocus() {
  close_->setColor(windowFocused_ ? WindowChartStyleBar::kCloseColor : kInactiveLight);
  minimize_->setColor(windowFocused_ ? WindowChartStyleBar::kMinimizeColor : kInactiveLight);
  fullScreen_->setColor(windowFocused_ ? WindowChartStyleBar::kMaximizeColor : kInactiveLight);
  rebuildCenter();
  layoutParts();
  update();
}

void ChartWindowCustomBar::setHoveringTrafficLights(bool hovering) {
  if (hovering == hoveringLights_) return;
  hoveringLights_ = hovering;
  for (auto* button : {close_, minimize_, fullScreen_}) button->setShowIcon(hovering);
}

// ---- Pointer -------------------------------------------------------------------

bool ChartWindowCustomBar::eventFilter(QObject* watched, QEvent* event) {
  // The accessory changed its size: the centre is placed anew.
  if (watched == center_ && event->type() == QEvent::LayoutRequest) layoutParts();
  if (watched == lights_) {
    if (event->type() == QEvent::Enter) setHoveringTrafficLights(true);
    if (event->type() == QEvent::Leave) setHoveringTrafficLights(false);
  }
  return false;
}

bool ChartWindowCustomBar::insideTrafficLights(QPointF globalPosition) const {
  if (!lights_->isVisible()) return false;
  const QRectF box(QPointF(lights_->mapToGlobal(QPointF(0, 0))), QSizeF(lights_->size()));
  return box.contains(globalPosition);
}

void ChartWindowCustomBar::mousePressEvent(QMouseEvent* event) { gestures_->press(*event); }

void ChartWindowCustomBar::mouseDoubleClickEvent(QMouseEvent* event) { gestures_->doubleClick(*event); }

void ChartWindowCustomBar::mouseMoveEvent(QMouseEvent* event) { gestures_->move(*event); }

void ChartWindowCustomBar::mouseReleaseEvent(QMouseEvent*) { gestures_->release(); }

void ChartWindowCustomBar::startWindowDrag(QPointF globalPress) { spawn(startDrag(viewId_, globalPress)); }

void ChartWindowCustomBar::toggleWindowMaximize() { spawn(toggleMaximize(viewId_)); }

void ChartWindowCustomBar::minimizeWindow() { spawn(minimize(viewId_)); }

void ChartWindowCustomBar::toggleFullScreen() { spawn(switchFullScreen(viewId_)); }

}  // namespace kw
