#include "jov_view_chart/widget/trade_lines/trade_line_layer.h"

#include "jov_view_chart/core/chart_coordinate_mapper.h"
#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/core/jov_chart_style.h"
#include "jov_view_chart/renderer/dashed_line.h"
#include "jov_view_chart/widget/jov_chart_widget.h"
#include "jov_view_chart/widget/trade_lines/trade_line_price_rules.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kw {
namespace {

const std::vector<JovTradeLine>& noLines() {
  static const std::vector<JovTradeLine> empty;
  return empty;
}

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

// Left and top edges inclusive, right and bottom exclusive.
bool holds(const QRectF& rect, QPointF at) {
  return at.x() >= rect.left() && at.x() < rect.right() && at.y() >= rect.top() && at.y() < rect.bottom();
}

}  // namespace

TradeLineLayer::TradeLineLayer(JovChartWidget* chart)
    : QWidget(chart), chart_(chart), dragDistance_(QGuiApplication::styleHints()->startDragDistance()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  if (chart) {
    setGeometry(chart->rect());
    lower();
    chart->setTradeLineLayer(this);
    chart->installEventFilter(this);
  }
  show();
}

TradeLineLayer::~TradeLineLayer() {
  blockCrosshair(false);
  if (!chart_) return;
  chart_->removeEventFilter(this);
  chart_->setTradeLineLayer(nullptr);
}

void TradeLineLayer::chartGone() {
  blockCrosshair(false);
  if (chart_) chart_->removeEventFilter(this);
  chart_ = nullptr;
}

void TradeLineLayer::blockCrosshair(bool blocked) {
  if (blocked) {
    JovChartController* controller = chart_ ? chart_->options().controller : nullptr;
    if (controller == blockedController_) return;
    blockCrosshair(false);
    if (controller) controller->setCrosshairBlocked(QString::fromLatin1(kCrosshairOwner), true);
    blockedController_ = controller;
    return;
  }
  if (blockedController_) blockedController_->setCrosshairBlocked(QString::fromLatin1(kCrosshairOwner), false);
  blockedController_ = nullptr;
}

void TradeLineLayer::setCallbacks(Callbacks callbacks) {
  callbacks_ = std::move(callbacks);
  update();
}

const std::vector<JovTradeLine>& TradeLineLayer::lines() const {
  return chart_ ? chart_->options().tradeLines : noLines();
}

bool TradeLineLayer::showLines() const { return chart_ && chart_->options().showTradeLines; }

const ChartCoordinateMapper* TradeLineLayer::mapper() const { return chart_ ? chart_->mapper().get() : nullptr; }

double TradeLineLayer::chartLeft() const { return mapper() ? mapper()->plotLeft() : 0; }

double TradeLineLayer::chartRight() const {
  return mapper() ? mapper()->plotLeft() + mapper()->chartContentWidth() : 0;
}

std::vector<TradeLineLayer::DisplayEntry> TradeLineLayer::displayEntries() const {
  std::vector<DisplayEntry> entries;
  if (!showLines()) return entries;
  const std::vector<JovTradeLine>& all = lines();
  for (size_t i = 0; i < all.size(); ++i) {
    const int index = int(i);
    if (drag_.active() && index == *drag_.index) {
      entries.push_back({index, *drag_.origin, false});
      entries.push_back({index, all[i].copyWith({.price = *drag_.previewPrice}), true});
    } else {
      entries.push_back({index, all[i], true});
    }
  }
  return entries;
}

int TradeLineLayer::axisDecimals() const {
  const int precision = chart_ && chart_->viewStyle() ? chart_->viewStyle()->pricePrecision : 2;
  if (!mapper()) return TradeLinePriceRules::axisDecimals(precision, std::nullopt);
  return TradeLinePriceRules::axisDecimals(precision, mapper()->getVisiblePriceBounds());
}

QString TradeLineLayer::labelText(const JovTradeLine& line) const {
  const JovChartLocalizations& texts =
      chart_ && chart_->viewStyle() ? chart_->viewStyle()->texts() : JovChartLocalizations::english();
  return line.displayLabelPrefixWith(texts) + QLatin1Char(' ') +
         TradeLinePriceRules::formatAxisPrice(axisDecimals(), line.price);
}

std::optional<JovTradeLineLabelLayout> TradeLineLayer::labelLayout(const JovTradeLine& line) const {
  const ChartCoordinateMapper* m = mapper();
  if (!m || !line.visible || !std::isfinite(line.price) || m->maximizedPane()) return std::nullopt;
  const JovPriceBounds bounds = m->getVisiblePriceBounds();
  if (!(line.price >= bounds.min && line.price <= bounds.max)) return std::nullopt;
  const double left = chartLeft();
  const double right = chartRight();
  if (!(left < right)) return std::nullopt;
  const QRectF pane = m->mainRect();
  const double y = m->priceToScreenY(line.price);
  if (!std::isfinite(y)) return std::nullopt;
  const bool icons = line.type != JovTradeLineType::entry;
  // The close mark only where the line's order can be closed from here.
  return buildJovTradeLineLabelLayout(pane, QRectF(left, pane.top(), right - left, pane.height()),
                                      icons && line.draggable && line.closable, icons,
                                      textSize(labelText(line)), y);
}

QSizeF TradeLineLayer::textSize(const QString& text) const {
  if (const auto found = textSizes_.constFind(text); found != textSizes_.constEnd()) return *found;
  // A drag writes a new price text per step; the cache starts over rather than grow.
  if (textSizes_.size() >= kTextSizeCacheLimit) textSizes_.clear();
  const QSizeF size =
      text_.layout(text, kLabelFontSize, QColor::fromRgba(kIconColor), ChartTextPainter::kSemiBold).size;
  textSizes_.insert(text, size);
  return size;
}

std::optional<TradeLineLayer::Hit> TradeLineLayer::findHitAt(QPointF at, bool includeClose) const {
  const ChartCoordinateMapper* m = mapper();
  if (!m || !showLines()) return std::nullopt;
  const QRectF pane = m->mainRect();
  if (!(at.y() >= pane.top() - kPaneSlack && at.y() <= pane.bottom() + kPaneSlack)) return std::nullopt;
  if (!(at.x() >= 0 && at.x() <= m->viewSize().width())) return std::nullopt;
  const double left = chartLeft();
  const double right = chartRight();

  std::optional<Hit> best;
  int bestPriority = 2;
  double bestDistance = std::numeric_limits<double>::infinity();
  const auto consider = [&](const QRectF& rect, int index, HitTarget target, int priority) {
    if (!holds(rect, at)) return;
    const QPointF d = at - rect.center();
    const double distance = d.x() * d.x() + d.y() * d.y();
    if (priority < bestPriority || (priority == bestPriority && distance < bestDistance)) {
      best = Hit{index, target};
      bestPriority = priority;
      bestDistance = distance;
    }
  };
  for (const DisplayEntry& entry : displayEntries()) {
    if (!entry.interactive) continue;
    const std::optional<JovTradeLineLabelLayout> layout = labelLayout(entry.line);
    if (!layout) continue;
    if (entry.line.draggable && layout->hasGrip) {
      consider(grown(layout->gripRect, kHitGrow), entry.index, HitTarget::dragHandle, 0);
    }
    if (includeClose && layout->hasClose) {
      consider(grown(layout->closeRect, kHitGrow), entry.index, HitTarget::closeHandle, 0);
    }
    if (!callbacks_.onTradeLineTap) continue;
    consider(grown(layout->boxRect, kHitGrow), entry.index, HitTarget::body, 1);
    if (left < right) {
      // Through the mapper, so the band is as many pixels on every price scale.
      const double y = m->priceToScreenY(entry.line.price);
      const double top = std::max(pane.top(), y - kBandHalfHeight);
      const double bottom = std::min(pane.bottom(), y + kBandHalfHeight);
      consider(QRectF(QPointF(left, top), QPointF(right, bottom)), entry.index, HitTarget::body, 1);
    }
  }
  return best;
}

bool TradeLineLayer::pointerPress(QPointF at, Qt::MouseButton button) {
  if (button != Qt::LeftButton) {
    // A second button during a drag takes it back, as Escape does.
    if (cancelDrag()) return true;
    clearPresses();
    return false;
  }
  if (dragging()) return true;
  clearPresses();
  const std::optional<Hit> hit = findHitAt(at, includeClose());
  if (!hit) return false;
  pressAt_ = at;
  if (hit->target == HitTarget::closeHandle) {
    // Acts on the release, inside the mark.
    pressedCloseIndex_ = hit->index;
    setHovered(hit);
    return true;
  }
  // A draggable line is grabbed by its grip, its pill or its band alike;
  // from any other line a drag pans the chart.
  if (hit->target == HitTarget::dragHandle || (inside(hit->index) && lines()[size_t(hit->index)].draggable)) {
    pressedDragHandleIndex_ = hit->index;
  } else {
    bodyPressAt_ = at;
  }
  if (callbacks_.onTradeLineTap && inside(hit->index)) {
    callbacks_.onTradeLineTap(JovTradeLineTapDetails{lines()[size_t(hit->index)]});
  }
  setHovered(hit);
  return true;
}

bool TradeLineLayer::pointerMove(QPointF at, Qt::MouseButtons buttons) {
  if (dragging()) {
    updateDrag(at);
    return true;
  }
  const bool held = buttons & Qt::LeftButton;
  if (held && pressedDragHandleIndex_) {
    if (QLineF(pressAt_.value_or(at), at).length() < dragDistance_) return true;
    const int index = *pressedDragHandleIndex_;
    pressedDragHandleIndex_.reset();
    // The press on the line counts even when the pointer has left it since.
    if (startDrag(index)) updateDrag(at);
    return true;
  }
  if (held && pressedCloseIndex_) return true;
  if (held && bodyPressAt_) {
    if (QLineF(*bodyPressAt_, at).length() < dragDistance_) return true;
    // A drag from a pill or a band is the chart's pan: the handler gets the
    // press it did not see and takes this move on.
    const QPointF from = *bodyPressAt_;
    clearPresses();
    if (chart_ && chart_->interactionHandler()) chart_->interactionHandler()->press(from, Qt::LeftButton);
    return false;
  }
  if (!held) clearPresses();
  updateHovered(at);
  return false;
}

bool TradeLineLayer::pointerRelease(QPointF at) {
  if (dragging()) {
    endDrag();
    return true;
  }
  if (pressedCloseIndex_) {
    const int index = *pressedCloseIndex_;
    clearPresses();
    const std::optional<Hit> hit = findHitAt(at, includeClose());
    if (hit && *hit == Hit{index, HitTarget::closeHandle}) requestRemove(index);
    return true;
  }
  if (pressedDragHandleIndex_ || bodyPressAt_) {
    clearPresses();
    return true;
  }
  return false;
}

void TradeLineLayer::pointerLeave() {
  if (!dragging()) updateHovered(QPointF(), true);
}

void TradeLineLayer::chartLaidOut() {
  if (!chart_) return;
  if (geometry() != chart_->rect()) setGeometry(chart_->rect());
  // The host's rebuild may hide the lines, drop the dragged one or hand over
  // another controller: the drag ends with nothing reported.
  if (dragging() &&
      (!showLines() || !inside(*drag_.index) || chart_->options().controller != blockedController_)) {
    clearInteractionState();
  } else if (hovered_ && (!showLines() || !inside(hovered_->index))) {
    setHovered(std::nullopt);
  }
  applyCursor();
  update();
}

bool TradeLineLayer::startDrag(int index) {
  if (!inside(index) || !mapper()) return false;
  const JovTradeLine& line = lines()[size_t(index)];
  if (!line.draggable || !std::isfinite(line.price)) return false;
  drag_.index = index;
  drag_.origin = line;
  drag_.previewPrice = line.price;
  drag_.priceBoundsOverride = TradeLinePriceRules::dragPriceBoundsOverride(mapper()->getBaseVisiblePriceBounds(),
                                                                          line.price);
  hovered_ = Hit{index, HitTarget::dragHandle};
  blockCrosshair(true);
  publishDrag();
  return true;
}

bool TradeLineLayer::updateDrag(QPointF at) {
  const ChartCoordinateMapper* m = mapper();
  if (!dragging() || !m || !inside(*drag_.index)) return false;
  const int index = *drag_.index;
  const JovTradeLine previous = lines()[size_t(index)].copyWith({.price = *drag_.previewPrice});
  const double candidate =
      TradeLinePriceRules::constrainDraggedPrice(lines(), index, m->screenYToPriceUnclamped(at.y()));
  if (!std::isfinite(candidate) || std::fabs(previous.price - candidate) < TradeLinePriceRules::kPriceEpsilon) {
    return true;
  }
  const JovTradeLine next = previous.copyWith({.price = candidate});
  drag_.previewPrice = candidate;
  drag_.priceBoundsOverride =
      TradeLinePriceRules::dragPriceBoundsOverride(m->getBaseVisiblePriceBounds(), candidate);
  publishDrag();
  if (callbacks_.onTradeLineChanged) callbacks_.onTradeLineChanged(JovTradeLineChangeDetails{index, previous, next});
  return true;
}

bool TradeLineLayer::endDrag() {
  if (!dragging()) return false;
  const int index = *drag_.index;
  const JovTradeLine origin = *drag_.origin;
  const JovTradeLine final = origin.copyWith({.price = *drag_.previewPrice});
  drag_ = TradeLineDragState{};
  clearPresses();
  // The next move finds what lies under the pointer now.
  hovered_.reset();
  blockCrosshair(false);
  publishDrag();
  applyCursor();
  if (std::fabs(final.price - origin.price) >= TradeLinePriceRules::kPriceEpsilon && callbacks_.onTradeLineChangeEnd) {
    callbacks_.onTradeLineChangeEnd(JovTradeLineChangeDetails{index, origin, final});
  }
  return true;
}

bool TradeLineLayer::cancelDrag() {
  const bool wasDragging = dragging();
  const bool wasPressed = pressedDragHandleIndex_ || pressedCloseIndex_ || bodyPressAt_;
  if (!wasDragging && !wasPressed) return false;
  if (wasDragging) {
    clearInteractionState();
  } else {
    clearPresses();
  }
  return wasDragging;
}

void TradeLineLayer::requestRemove(int index) {
  if (!inside(index)) return;
  const JovTradeLine line = lines()[size_t(index)];
  clearInteractionState();
  if (callbacks_.onTradeLineRemoveRequested) {
    callbacks_.onTradeLineRemoveRequested(JovTradeLineRemoveDetails{index, line});
  }
}

void TradeLineLayer::clearInteractionState() {
  const bool wasDragging = dragging();
  hovered_.reset();
  clearPresses();
  drag_ = TradeLineDragState{};
  blockCrosshair(false);
  if (wasDragging) publishDrag();
  applyCursor();
  update();
}

void TradeLineLayer::clearPresses() {
  pressedDragHandleIndex_.reset();
  pressedCloseIndex_.reset();
  bodyPressAt_.reset();
  pressAt_.reset();
}

void TradeLineLayer::setHovered(std::optional<Hit> hit) {
  if (hovered_ == hit) return;
  hovered_ = hit;
  applyCursor();
}

void TradeLineLayer::updateHovered(QPointF at, bool forceClear) {
  setHovered(forceClear ? std::nullopt : findHitAt(at, includeClose()));
}

void TradeLineLayer::applyCursor() {
  if (!chart_) return;
  Qt::CursorShape shape =
      chart_->options().pointerMode == ChartPointerMode::crosshair ? Qt::CrossCursor : Qt::ArrowCursor;
  if (hovered_) shape = hovered_->target == HitTarget::dragHandle ? Qt::SizeVerCursor : Qt::PointingHandCursor;
  if (chart_->cursor().shape() != shape) chart_->setCursor(shape);
}

void TradeLineLayer::publishDrag() {
  if (chart_) chart_->setTradeLineDrag(drag_);
  update();
}

bool TradeLineLayer::eventFilter(QObject* watched, QEvent* event) {
  if (!chart_ || watched != chart_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Escape must reach the chart during a drag, before any window shortcut.
      if (dragging() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
      }
      break;
    case QEvent::MouseButtonDblClick: {
      // The second click on a line is a press of its own, not the chart's zoom reset.
      auto* click = static_cast<QMouseEvent*>(event);
      if (pointerPress(click->position(), click->button())) return true;
      break;
    }
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && cancelDrag()) return true;
      break;
    case QEvent::FocusOut:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
    case QEvent::UngrabMouse:
      cancelDrag();
      break;
    case QEvent::Resize:
      setGeometry(chart_->rect());
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

void TradeLineLayer::paintEvent(QPaintEvent* event) {
  if (!mapper() || !showLines()) return;
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A crosshair move repaints two thin bands: only the pills they cross.
  for (const DisplayEntry& entry : displayEntries()) {
    const std::optional<JovTradeLineLabelLayout> layout = labelLayout(entry.line);
    if (layout && event->region().intersects(layout->boxRect.toAlignedRect())) {
      paintPill(painter, entry, *layout);
    }
  }
  paintDragGuide(painter);
}

void TradeLineLayer::paintPill(QPainter& painter, const DisplayEntry& entry,
                               const JovTradeLineLabelLayout& layout) const {
  const JovTradeLine& line = entry.line;
  const double opacity = std::isnan(line.opacity) ? 1.0 : std::clamp(line.opacity, 0.0, 1.0);
  painter.save();
  painter.setOpacity(opacity);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromRgba(line.color));
  painter.drawRoundedRect(layout.boxRect, kPillRadius, kPillRadius);
  if (layout.hasGrip) {
    // A drag-indicator mark: two columns of three dots.
    painter.setBrush(QColor::fromRgba(line.draggable ? kIconColor : kDimIconColor));
    const QPointF c = layout.gripRect.center();
    for (int column = -1; column <= 1; column += 2) {
      for (int row = -1; row <= 1; ++row) painter.drawEllipse(c + QPointF(column * 2.0, row * 3.5), 1.1, 1.1);
    }
  }
  const ChartTextLayout text =
      text_.layout(labelText(line), kLabelFontSize, QColor::fromRgba(kIconColor), ChartTextPainter::kSemiBold);
  painter.save();
  painter.setClipRect(layout.textRect, Qt::IntersectClip);
  ChartTextPainter::paint(painter, text, layout.textRect.topLeft());
  painter.restore();
  if (layout.hasClose) {
    const QColor color = QColor::fromRgba(callbacks_.onTradeLineRemoveRequested ? kIconColor : kDimIconColor);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF mark = layout.closeRect.adjusted(3, 3, -3, -3);
    painter.drawLine(mark.topLeft(), mark.bottomRight());
    painter.drawLine(mark.topRight(), mark.bottomLeft());
  }
  painter.restore();
}

void TradeLineLayer::paintDragGuide(QPainter& painter) const {
  const ChartCoordinateMapper* m = mapper();
  if (!m || !dragging() || !inside(*drag_.index)) return;
  const double change = *drag_.previewPrice - drag_.origin->price;
  if (!(std::fabs(change) >= TradeLinePriceRules::kPriceEpsilon)) return;
  const double y1 = m->priceToScreenY(drag_.origin->price);
  const double y2 = m->priceToScreenY(*drag_.previewPrice);
  const double top = std::min(y1, y2);
  const double bottom = std::max(y1, y2);
  if (!(bottom - top > 1)) return;
  const double left = chartLeft();
  const double right = chartRight();
  const double x = std::clamp(left + kGuideOffset, left + kGuideMargin, std::max(left + kGuideMargin, right - kGuideMargin));
  const QColor color = QColor::fromRgba(lines()[size_t(*drag_.index)].color);
  // On a pixel's centre, so the 1 px dashes stay sharp.
  const double lineX = std::floor(x) + 0.5;
  DashedLine::draw(painter, QPointF(lineX, top), QPointF(lineX, bottom), QPen(color, 1), kGuideDash, kGuideDash);

  const ChartTextLayout text =
      text_.layout(TradeLinePriceRules::formatPriceDelta(axisDecimals(), change), kLabelFontSize,
                   QColor::fromRgba(kIconColor), ChartTextPainter::kSemiBold);
  const QRectF pane = m->mainRect();
  const double textLeft = std::clamp(x + kGuideTextGap, left + kGuideTextMargin,
                                     std::max(left + kGuideTextMargin, right - text.width() - kGuideTextMargin));
  const double textTop = std::clamp((top + bottom) / 2 - text.height() / 2, pane.top(),
                                    std::max(pane.top(), pane.bottom() - text.height()));
  // A soft dark shadow under the text, one pixel down, so it reads over candles.
  ChartTextLayout shadow = text;
  QColor shade = QColor::fromRgba(kGuideShadowColor);
  shade.setAlpha(shade.alpha() / 3);
  shadow.color = shade;
  for (const QPointF offset : {QPointF(0, 1), QPointF(-1, 1), QPointF(1, 1), QPointF(0, 2), QPointF(0, 0)}) {
    ChartTextPainter::paint(painter, shadow, QPointF(textLeft, textTop) + offset);
  }
  ChartTextPainter::paint(painter, text, QPointF(textLeft, textTop));
}

}  // namespace kw
