#include "jov_view_chart/widget/indicator_overlay.h"

#include "jov_view_chart/core/jov_chart_controller.h"
#include "jov_view_chart/kit/chart_button_widget.h"
#include "jov_view_chart/kit/chart_icon_widget.h"
#include "jov_view_chart/kit/chart_tip_watcher.h"
#include "jov_view_chart/renderer/chart_text_painter.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kw {

namespace {

const QColor kTextColor = QColor::fromRgba(0xFFB2B2B2);
const QColor kHoverFill = QColor::fromRgba(0xFF3B3B3B);
constexpr double kHiddenTextOpacity = 0.45;
constexpr double kHiddenIconOpacity = 0.6;
constexpr double kHoverFillOpacity = 0.85;
constexpr double kHoverBorderOpacity = 0.6;
constexpr double kHoverBorderWidth = 0.6;
constexpr double kHoverRadius = 4;
constexpr double kTextSize = 11;
constexpr int kLegendButton = 20;
constexpr int kHeaderButton = 22;
constexpr int kHeaderHeight = 22;
constexpr double kIconSize = 14;
constexpr double kValueGap = 6;
constexpr double kDimmedMoveUpOpacity = 0.4;

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(color.alphaF() * opacity));
  return color;
}

ChartButtonWidget* iconButton(const QString& svg, const QString& tip, int size, bool onPress,
                              std::function<void()> onTap, QWidget* parent) {
  ChartButtonWidget::Params p;
  p.type = ButtonWidgetType::icon;
  p.icon = new ChartIconWidget({IconWidgetType::svg, svg, kIconSize, kTextColor});
  p.iconColor = kTextColor;
  p.tooltip = tip;
  p.width = size;
  p.height = size;
  p.tapOnPointerDown = onPress;
  p.onTap = std::move(onTap);
  auto* button = new ChartButtonWidget(std::move(p), parent);
  button->setObjectName(svg);
  return button;
}

void setIcon(ChartButtonWidget* button, const QString& svg, const QString& tip) {
  if (button->objectName() == svg) return;
  button->setObjectName(svg);
  if (auto* icon = dynamic_cast<ChartIconWidget*>(button->content())) icon->setPath(svg);
  if (button->tipWatcher()) button->tipWatcher()->setMessage(tip);
}

// Badges side by side, 6 px apart, cut with an ellipsis at `room`.
void drawValues(QPainter& painter, const QFontMetricsF& metrics, const std::vector<IndicatorBadgeValue>& values,
                const QColor& fallback, double x, double baseline, double room, double opacity) {
  const double end = x + room;
  for (const IndicatorBadgeValue& value : values) {
    const double left = end - x;
    if (left <= 0) break;
    const QString text = metrics.elidedText(value.text, Qt::ElideRight, left);
    painter.setPen(withOpacity(value.color.value_or(fallback), opacity));
    painter.drawText(QPointF(x, baseline), text);
    if (text != value.text) break;
    x += metrics.horizontalAdvance(text) + kValueGap;
  }
}

double valuesWidth(const QFontMetricsF& metrics, const std::vector<IndicatorBadgeValue>& values) {
  double width = 0;
  for (const IndicatorBadgeValue& value : values) width += metrics.horizontalAdvance(value.text) + kValueGap;
  return values.empty() ? 0 : width - kValueGap;
}

void paintHoverFrame(QPainter& painter, const QRectF& rect) {
  const QRectF r = rect.adjusted(kHoverBorderWidth / 2, kHoverBorderWidth / 2, -kHoverBorderWidth / 2,
                                 -kHoverBorderWidth / 2);
  painter.setBrush(withOpacity(kHoverFill, kHoverFillOpacity));
  painter.setPen(QPen(withOpacity(kTextColor, kHoverBorderOpacity), kHoverBorderWidth));
  painter.drawRoundedRect(r, kHoverRadius, kHoverRadius);
}

}  // namespace

// A child of the chart the overlay placed. A button's press can remove its
// own line, or the whole overlay: parts are retired, never deleted inside
// their own handlers, and a retired part no longer reaches the overlay.
class IndicatorOverlay::Part : public QWidget {
 public:
  Part(IndicatorOverlay& overlay, QWidget* parent) : QWidget(parent), overlay_(&overlay) {}
  void retire() {
    overlay_ = nullptr;
    hide();
    deleteLater();
  }

 protected:
  IndicatorOverlay* overlay_;
};

// One price-pane indicator: collapse button, name, values and, while
// hovered and expanded, the eye, settings and delete buttons.
class IndicatorOverlay::LegendLine : public Part {
 public:
  LegendLine(IndicatorOverlay& overlay, IndicatorInstancePtr instance, QWidget* parent)
      : Part(overlay, parent), instance_(std::move(instance)) {
    setAttribute(Qt::WA_Hover);
    const JovChartLocalizations& t = overlay.texts();
    collapse_ = iconButton(QStringLiteral("assets/svg/arrow_right.svg"), t.collapse, kLegendButton, false, [this] {
      if (overlay_) overlay_->toggleCollapsed(instance_->id());
    }, this);
    eye_ = iconButton(QStringLiteral("assets/svg/eye.svg"), t.hide, kLegendButton, false, [this] {
      if (overlay_ && overlay_->in_.indicators) overlay_->in_.indicators->toggleVisible(instance_);
    }, this);
    settings_ = iconButton(QStringLiteral("assets/svg/settings.svg"), t.settings, kLegendButton, false, [this] {
      if (overlay_) overlay_->openSettings(instance_);
    }, this);
    delete_ = iconButton(QStringLiteral("assets/svg/delete.svg"), t.deleteAction, kLegendButton, false, [this] {
      if (overlay_ && overlay_->in_.indicators) overlay_->in_.indicators->remove(instance_);
    }, this);
  }

  const IndicatorInstancePtr& instance() const { return instance_; }
  ChartButtonWidget* collapseButton() const { return collapse_; }
  ChartButtonWidget* eyeButton() const { return eye_; }

  void refresh(const QString& name, std::vector<IndicatorBadgeValue> values, bool expanded, bool hovered,
               double maxWidth, double valuesRoom) {
    const JovChartLocalizations& t = overlay_->texts();
    name_ = name;
    values_ = std::move(values);
    hovered_ = hovered;
    valuesRoom_ = valuesRoom;
    setIcon(collapse_, expanded ? QStringLiteral("assets/svg/arrow_right.svg") : QStringLiteral("assets/svg/arrow_down.svg"),
            expanded ? t.collapse : t.expand);
    const bool visible = instance_->visible();
    setIcon(eye_, visible ? QStringLiteral("assets/svg/eye.svg") : QStringLiteral("assets/svg/eye_hide.svg"),
            visible ? t.hide : t.show);
    const QFontMetricsF metrics(ChartTextPainter::chartFont(kTextSize));
    double x = kLegendButton + 4;
    nameWidth_ = std::min(metrics.horizontalAdvance(name_), std::max(maxWidth - x, 0.0));
    x += nameWidth_;
    if (!values_.empty()) x += 4 + std::min(valuesWidth(metrics, values_), valuesRoom_);
    const bool buttons = hovered && expanded;
    for (ChartButtonWidget* button : {eye_, settings_, delete_}) {
      button->setVisible(buttons);
      if (!buttons) continue;
      x += 12;
      button->setGeometry(int(x), 0, kLegendButton, kLegendButton);
      x += kLegendButton;
    }
    collapse_->setGeometry(0, 0, kLegendButton, kLegendButton);
    const double opacity = visible ? 1 : kHiddenIconOpacity;
    for (ChartButtonWidget* button : {collapse_, eye_, settings_, delete_}) {
      if (auto* icon = dynamic_cast<ChartIconWidget*>(button->content())) icon->setColor(withOpacity(kTextColor, opacity));
    }
    resize(int(std::ceil(std::min(x + 2, std::max(maxWidth, 0.0)))), kLegendButton);
    update();
  }

 protected:
  void enterEvent(QEnterEvent*) override {
    if (overlay_) overlay_->setHoveredMain(instance_->id());
  }
  void leaveEvent(QEvent*) override {
    if (overlay_ && overlay_->hoveredMain_ == instance_->id()) overlay_->setHoveredMain(std::nullopt);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered_) paintHoverFrame(painter, rect());
    const QFont font = ChartTextPainter::chartFont(kTextSize);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double opacity = instance_->visible() ? 1 : kHiddenTextOpacity;
    const double baseline = (height() + metrics.ascent() - metrics.descent()) / 2;
    const double x = kLegendButton + 4;
    painter.setPen(withOpacity(kTextColor, opacity));
    painter.drawText(QPointF(x, baseline), metrics.elidedText(name_, Qt::ElideRight, nameWidth_ + 0.5));
    drawValues(painter, metrics, values_, kTextColor, x + nameWidth_ + 4, baseline, valuesRoom_, opacity);
  }

 private:
  IndicatorInstancePtr instance_;
  ChartButtonWidget* collapse_;
  ChartButtonWidget* eye_;
  ChartButtonWidget* settings_;
  ChartButtonWidget* delete_;
  QString name_;
  std::vector<IndicatorBadgeValue> values_;
  double nameWidth_ = 0;
  double valuesRoom_ = 0;
  bool hovered_ = false;
};

// A sub pane's header: name and values on the left, settings and delete
// while the header is hovered; move up, delete and maximise on the right
// while the pane is hovered. Over it the crosshair stays blocked.
class IndicatorOverlay::HeaderLine : public Part {
 public:
  HeaderLine(IndicatorOverlay& overlay, IndicatorInstancePtr instance, QWidget* parent)
      : Part(overlay, parent), instance_(std::move(instance)) {
    const JovChartLocalizations& t = overlay.texts();
    settings_ = iconButton(QStringLiteral("assets/svg/settings.svg"), t.settings, kHeaderButton, true, [this] {
      if (overlay_) overlay_->openSettings(instance_);
    }, this);
    delete_ = iconButton(QStringLiteral("assets/svg/delete.svg"), t.deleteAction, kHeaderButton, true,
                         [this] { act(&IndicatorController::remove); }, this);
    moveUp_ = iconButton(QStringLiteral("assets/svg/arrow_up.svg"), t.moveUp, kHeaderButton, true, [this] {
      if (!first_) act(&IndicatorController::moveUp);
    }, this);
    paneDelete_ = iconButton(QStringLiteral("assets/svg/delete.svg"), t.deleteAction, kHeaderButton, true,
                             [this] { act(&IndicatorController::remove); }, this);
    maximize_ = iconButton(QStringLiteral("assets/svg/maximize.svg"), t.maximize, kHeaderButton, true,
                           [this] { act(&IndicatorController::toggleMaximized); }, this);
  }

  const IndicatorInstancePtr& instance() const { return instance_; }

  void refresh(const QString& name, std::vector<IndicatorBadgeValue> values, bool first, bool paneHovered,
               bool headerHovered) {
    const JovChartLocalizations& t = overlay_->texts();
    name_ = name;
    values_ = std::move(values);
    first_ = first;
    headerHovered_ = headerHovered;
    const bool maximized = instance_->maximized();
    setIcon(maximize_, maximized ? QStringLiteral("assets/svg/restore_window.svg") : QStringLiteral("assets/svg/maximize.svg"),
            maximized ? t.restore : t.maximize);
    if (auto* icon = dynamic_cast<ChartIconWidget*>(moveUp_->content()))
      icon->setColor(withOpacity(kTextColor, first ? kDimmedMoveUpOpacity : 1));

    const QFontMetricsF nameMetrics(ChartTextPainter::chartFont(kTextSize, ChartTextPainter::kSemiBold));
    const QFontMetricsF metrics(ChartTextPainter::chartFont(kTextSize));
    double x = 4 + nameMetrics.horizontalAdvance(name_);
    if (!values_.empty()) x += kValueGap + valuesWidth(metrics, values_);
    for (ChartButtonWidget* button : {settings_, delete_}) {
      button->setVisible(headerHovered);
      if (!headerHovered) continue;
      x += 4;
      button->setGeometry(int(x), 0, kHeaderButton, kHeaderButton);
      x += kHeaderButton;
    }
    double right = width();
    for (ChartButtonWidget* button : {maximize_, paneDelete_, moveUp_}) {
      button->setVisible(paneHovered);
      if (!paneHovered) continue;
      right -= kHeaderButton;
      button->setGeometry(int(right), 0, kHeaderButton, kHeaderButton);
      right -= kValueGap;
    }
    update();
  }

 protected:
  void enterEvent(QEnterEvent*) override {
    if (!overlay_) return;
    overlay_->setHoveredPane(instance_->id());
    if (overlay_) overlay_->setHoveredHeader(instance_->id());
  }
  void leaveEvent(QEvent*) override {
    if (overlay_ && overlay_->hoveredHeader_ == instance_->id()) overlay_->setHoveredHeader(std::nullopt);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (headerHovered_) paintHoverFrame(painter, rect());
    const QFont nameFont = ChartTextPainter::chartFont(kTextSize, ChartTextPainter::kSemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const double baseline = (height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;
    painter.setFont(nameFont);
    painter.setPen(kTextColor);
    painter.drawText(QPointF(4, baseline), name_);
    const QFont font = ChartTextPainter::chartFont(kTextSize);
    painter.setFont(font);
    const double x = 4 + nameMetrics.horizontalAdvance(name_) + kValueGap;
    drawValues(painter, QFontMetricsF(font), values_, kTextColor, x, baseline, std::max(width() - x, 0.0), 1);
  }

 private:
  IndicatorInstancePtr instance_;
  ChartButtonWidget* settings_;
  ChartButtonWidget* delete_;
  ChartButtonWidget* moveUp_;
  ChartButtonWidget* paneDelete_;
  ChartButtonWidget* maximize_;
  void act(void (IndicatorController::*operation)(const IndicatorInstancePtr&)) {
    if (overlay_ && overlay_->in_.indicators) (overlay_->in_.indicators->*operation)(instance_);
  }

  QString name_;
  std::vector<IndicatorBadgeValue> values_;
  bool first_ = false;
  bool headerHovered_ = false;
};

// The strip on a sub pane's upper edge; vertical drags resize the panes.
class IndicatorOverlay::ResizeHandle : public Part {
 public:
  ResizeHandle(IndicatorOverlay& overlay, QWidget* parent) : Part(overlay, parent) {
    setCursor(Qt::SizeVerCursor);
  }
  int pane = 0;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    lastY_ = event->globalPosition().y();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!lastY_ || !(event->buttons() & Qt::LeftButton)) return;
    const double y = event->globalPosition().y();
    const double dy = y - *lastY_;
    lastY_ = y;
    if (dy != 0 && overlay_) overlay_->dragHandle(pane, dy);
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    lastY_.reset();
    event->accept();
  }

 private:
  std::optional<double> lastY_;
};

IndicatorOverlay::IndicatorOverlay(QWidget* host) : host_(host) {}

IndicatorOverlay::~IndicatorOverlay() {
  // A header that vanished under the pointer must not leave the crosshair blocked.
  if (in_.chart) in_.chart->setCrosshairBlocked(QString(kCrosshairOwner), false);
  for (auto& w : legends_) if (w) w->retire();
  for (auto& w : headers_) if (w) w->retire();
  for (auto& w : handles_) if (w) w->retire();
}

const JovChartLocalizations& IndicatorOverlay::texts() const {
  return in_.style ? in_.style->texts() : JovChartLocalizations::english();
}

void IndicatorOverlay::setInputs(Inputs inputs) {
  if (in_.chart && in_.chart != inputs.chart) in_.chart->setCrosshairBlocked(QString(kCrosshairOwner), false);
  in_ = std::move(inputs);
  // Settings, visibility and the list change through the controller, which
  // the chart answers with new inputs: every one is a new generation.
  badges_.invalidate();
  rebuild();
}

qint64 IndicatorOverlay::activeIndex() const {
  if (!in_.candles || in_.candles->empty()) return -1;
  const qint64 last = qint64(in_.candles->size()) - 1;
  const std::optional<qint64> crosshair = in_.chart ? in_.chart->crosshairIndex() : std::nullopt;
  return std::clamp(crosshair.value_or(last), qint64(0), last);
}

std::vector<QRectF> IndicatorOverlay::paneRects(const std::vector<QRectF>& headers) const {
  std::vector<QRectF> panes;
  const double bottom = in_.mapper->chartRect().bottom();
  for (size_t i = 0; i < headers.size(); ++i) {
    const QRectF& header = headers[i];
    double end = i + 1 < headers.size() ? headers[i + 1].top() : bottom;
    if (!(end > header.top())) end = header.bottom();
    panes.emplace_back(QPointF(header.left(), header.top()), QPointF(header.right(), end));
  }
  return panes;
}

void IndicatorOverlay::rebuild() {
  if (!in_.indicators || !in_.mapper) return;
  const ChartCoordinateMapper& mapper = *in_.mapper;
  const std::vector<IndicatorInstancePtr> main = in_.indicators->mainIndicators();
  std::vector<IndicatorInstancePtr> panes = in_.indicators->paneIndicators();
  std::vector<QRectF> headers = mapper.paneHeaderRects();
  const size_t n = std::min(panes.size(), headers.size());
  panes.resize(n);
  headers.resize(n);
  std::optional<size_t> maximized;
  for (size_t i = 0; i < n && !maximized; ++i) {
    if (panes[i]->maximized()) maximized = i;
  }
  std::vector<IndicatorInstancePtr> shown = main;
  shown.insert(shown.end(), panes.begin(), panes.end());
  badges_.noteCandles(in_.candles);
  badges_.keepOnly(shown);
  const qint64 index = activeIndex();
  const int precision = in_.style ? in_.style->pricePrecision : 2;
  const JovChartLocalizations& t = texts();
  const double chartWidth = mapper.chartContentWidth();

  // Legend lines, reused while the instance at their place stays.
  const std::vector<IndicatorInstancePtr> legendsShown = maximized ? std::vector<IndicatorInstancePtr>{} : main;
  for (size_t i = legendsShown.size(); i < legends_.size(); ++i) if (legends_[i]) legends_[i]->retire();
  legends_.resize(legendsShown.size());
  const double left = mapper.mainRect().left() + 4;
  double y = std::max(mapper.mainRect().top(), in_.topOverlayHeight);
  const double maxWidth = std::max(chartWidth - 8, 0.0);
  for (size_t i = 0; i < legendsShown.size(); ++i) {
    const IndicatorInstancePtr& instance = legendsShown[i];
    if (!legends_[i] || legends_[i]->instance() != instance) {
      if (legends_[i]) legends_[i]->retire();
      legends_[i] = new LegendLine(*this, instance, host_);
    }
    const bool expanded = !collapsed_.contains(instance->id());
    std::vector<IndicatorBadgeValue> values;
    if (expanded && index >= 0) {
      values = badges_.badges(instance, in_.candles, index, precision);
      if (values.empty() && instance->badge() && !instance->badge()->trimmed().isEmpty())
        values.push_back({*instance->badge()});
    }
    legends_[i]->refresh(t.indicatorDisplayName(instance->name()), std::move(values), expanded,
                         hoveredMain_ == instance->id(), maxWidth, std::max(chartWidth - 120, 0.0));
    legends_[i]->move(int(left), int(y));
    legends_[i]->show();
    lift(legends_[i]);
    y += legends_[i]->height();
  }

  // Header lines: only the maximised pane's while one is.
  const std::vector<QRectF> zones = paneRects(headers);
  paneZones_ = zones;
  panes_ = panes;
  for (size_t i = n; i < headers_.size(); ++i) if (headers_[i]) headers_[i]->retire();
  headers_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const IndicatorInstancePtr& instance = panes[i];
    const bool shownHere = (!maximized || *maximized == i) && headers[i].height() > 0 && zones[i].height() > 0;
    if (!headers_[i] || headers_[i]->instance() != instance) {
      if (headers_[i]) headers_[i]->retire();
      headers_[i] = new HeaderLine(*this, instance, host_);
    }
    HeaderLine* header = headers_[i];
    header->setVisible(shownHere);
    if (!shownHere) continue;
    const QRect geometry = QRectF(zones[i].left() + 4, zones[i].top() + 2, std::max(zones[i].width() - 8, 0.0),
                                  kHeaderHeight)
                               .toRect();
    if (header->geometry() != geometry) header->setGeometry(geometry);
    header->refresh(t.indicatorDisplayName(instance->name()),
                    index >= 0 ? badges_.badges(instance, in_.candles, index, precision)
                               : std::vector<IndicatorBadgeValue>{},
                    i == 0, hoveredPane_ == instance->id(), hoveredHeader_ == instance->id());
    lift(header);
  }

  // Resize handles above everything, absent while a pane is maximised.
  const size_t handleCount = maximized ? 0 : n;
  for (size_t i = handleCount; i < handles_.size(); ++i) if (handles_[i]) handles_[i]->retire();
  handles_.resize(handleCount);
  for (size_t i = 0; i < handleCount; ++i) {
    if (!handles_[i]) handles_[i] = new ResizeHandle(*this, host_);
    const double top = headers[i].top();
    const double low = i == 0 ? top - 8 : (headers[i - 1].top() + top) / 2;
    const double high = i + 1 < n ? (top + headers[i + 1].top()) / 2 : top + 8;
    const double c = std::clamp(high - kResizeHandleHeight, low, std::max(low, high));
    const double handleY = std::clamp(top - 2.5, low, std::max(low, c));
    handles_[i]->pane = int(i);
    handles_[i]->setGeometry(QRectF(mapper.mainRect().left(), handleY, chartWidth, kResizeHandleHeight).toRect());
    handles_[i]->show();
    lift(handles_[i]);
  }
}

void IndicatorOverlay::lift(QWidget* part) const {
  if (ceiling_ && ceiling_->parentWidget() == part->parentWidget()) {
    part->stackUnder(ceiling_);
  } else {
    part->raise();
  }
}

void IndicatorOverlay::dragHandle(int pane, double dy) {
  if (!in_.indicators || !in_.mapper || pane < 0 || size_t(pane) >= panes_.size()) return;
  const auto inRange = [](double h) { return h >= kMinDragHeight && h <= kMaxDragHeight; };
  const IndicatorInstancePtr current = panes_[size_t(pane)];
  if (pane == 0) {
    if (dy < 0 && in_.mapper->mainRect().height() <= kMinMainHeight) return;
    if (inRange(current->paneHeight() - dy)) in_.indicators->adjustPaneHeight(current, -dy);
    return;
  }
  const IndicatorInstancePtr above = panes_[size_t(pane) - 1];
  if (!inRange(above->paneHeight() + dy) || !inRange(current->paneHeight() - dy)) return;
  in_.indicators->adjustPaneHeight(above, dy);
  in_.indicators->adjustPaneHeight(current, -dy);
}

void IndicatorOverlay::pointerMoved(QPointF position) {
  std::optional<QString> pane;
  for (size_t i = 0; i < paneZones_.size() && i < panes_.size(); ++i) {
    if (headers_.size() > i && headers_[i] && headers_[i]->isVisible() && paneZones_[i].contains(position)) {
      pane = panes_[i]->id();
      break;
    }
  }
  setHoveredPane(pane);
}

void IndicatorOverlay::pointerLeft() { setHoveredPane(std::nullopt); }

void IndicatorOverlay::setHoveredMain(std::optional<QString> id) {
  if (hoveredMain_ == id) return;
  hoveredMain_ = std::move(id);
  rebuild();
}

void IndicatorOverlay::setHoveredPane(std::optional<QString> id) {
  if (hoveredPane_ == id) return;
  hoveredPane_ = std::move(id);
  rebuild();
}

void IndicatorOverlay::setHoveredHeader(std::optional<QString> id) {
  if (hoveredHeader_ == id) return;
  hoveredHeader_ = std::move(id);
  // Over a header the chart must not draw the crosshair; the trade lines
  // block it under their own name, so a drag keeps it blocked.
  if (in_.chart) in_.chart->setCrosshairBlocked(QString(kCrosshairOwner), hoveredHeader_.has_value());
  rebuild();
}

void IndicatorOverlay::toggleCollapsed(const QString& id) {
  if (!collapsed_.remove(id)) collapsed_.insert(id);
  rebuild();
}

void IndicatorOverlay::openSettings(const IndicatorInstancePtr& instance) {
  if (!in_.onSettings) return;
  IndicatorController* indicators = in_.indicators;
  // A settings change makes the controller notify; the painters and legends follow.
  in_.onSettings(instance, [indicators] {
    if (indicators) indicators->notifyChanged();
  });
}

std::vector<QWidget*> IndicatorOverlay::legendLines() const {
  std::vector<QWidget*> out;
  for (const auto& w : legends_) if (w) out.push_back(w);
  return out;
}

std::vector<QWidget*> IndicatorOverlay::headerLines() const {
  std::vector<QWidget*> out;
  for (const auto& w : headers_) if (w && !w->isHidden()) out.push_back(w);
  return out;
}

std::vector<QWidget*> IndicatorOverlay::resizeHandles() const {
  std::vector<QWidget*> out;
  for (const auto& w : handles_) if (w) out.push_back(w);
  return out;
}

}  // namespace kw
