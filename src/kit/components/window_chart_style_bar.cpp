#include "kit/components/window_chart_style_bar.h"

#include "kit/components/window_bar.h"
#include "kit/widgets/icons/icon_widget.h"

#include <QEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

namespace kw {
namespace {

const QString kCloseIcon = QStringLiteral("assets/svg/mac_close.svg");
const QString kMinimizeIcon = QStringLiteral("assets/svg/mac_min.svg");
const QString kMaximizeIcon = QStringLiteral("assets/svg/mac_maximize.svg");
// A mouse drag begins once the pointer has moved this far from its press.
constexpr double kPanSlop = 2;

}  // namespace

namespace detail {

WindowTrafficLightButton::WindowTrafficLightButton(KitColor color, const QString& iconAsset,
                                                   std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent),
      color_(color),
      icon_(IconWidget::svg(iconAsset, IconWidgetSvgOptions{.size = kSize}, this)),
      onTap_(std::move(onTap)) {
  setFixedSize(kSize, kSize);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  icon_->move(0, 0);
  icon_->hide();
}

void WindowTrafficLightButton::setColor(KitColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void WindowTrafficLightButton::setShowIcon(bool show) { icon_->setVisible(show); }

bool WindowTrafficLightButton::showsIcon() const { return icon_->isVisibleTo(this); }

void WindowTrafficLightButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color_.resolve());
  painter.drawEllipse(QRectF(0, 0, kSize, kSize));
}

void WindowTrafficLightButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;  // taken, so the bar does not drag from here
  pressed_ = true;
}

void WindowTrafficLightButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

}  // namespace detail

WindowChartStyleBar::WindowChartStyleBar(WindowChartStyleBarOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  lights_ = new QWidget(this);
  lights_->setObjectName(QStringLiteral("trafficLights"));
  close_ = new detail::WindowTrafficLightButton(kCloseColor, kCloseIcon, [this] {
    if (options_.closeAction) options_.closeAction();
  }, lights_);
  minimize_ = new detail::WindowTrafficLightButton(kMinimizeColor, kMinimizeIcon, [this] {
    if (options_.windowActions.minimize) options_.windowActions.minimize();
  }, lights_);
  maximize_ = new detail::WindowTrafficLightButton(kMaximizeColor, kMaximizeIcon,
                                                   [this] { toggleMaximize(); }, lights_);
  const int step = detail::WindowTrafficLightButton::kSize + kLightsSpacing;
  close_->move(0, 0);
  minimize_->move(step, 0);
  maximize_->move(2 * step, 0);
  lights_->setFixedSize(2 * step + detail::WindowTrafficLightButton::kSize,
                        detail::WindowTrafficLightButton::kSize);
  lights_->installEventFilter(this);
  for (QWidget* button : {static_cast<QWidget*>(close_), static_cast<QWidget*>(minimize_),
                          static_cast<QWidget*>(maximize_)}) {
    button->installEventFilter(this);
  }

  rebuildCenter();
  layoutParts();
}

QSize WindowChartStyleBar::sizeHint() const {
  return QSize(2 * kCenterPadding + (center_ ? naturalSize(center_).width() : 0), kHeight);
}

bool WindowChartStyleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lights_) {
    if (event->type() == QEvent::Enter) setTrafficLightsHovered(true);
    if (event->type() == QEvent::Leave) setTrafficLightsHovered(false);
    return false;
  }
  // Presses on the buttons never reach the bar, yet they still end a
  // double click in progress.
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* button = static_cast<QWidget*>(watched);
    pointerDown(button->mapTo(this, mouse->position()), mouse->globalPosition(), mouse->buttons());
  }
  return false;
}

void WindowChartStyleBar::setState(WindowChartStyleBarState state) {
  if (state == state_) return;
  const bool focusChanged = state.focused != state_.focused;
  state_ = state;
  if (focusChanged) {
    applyColors();
    rebuildCenter();
    layoutParts();
  }
}

void WindowChartStyleBar::applyColors() {
  const bool focused = state_.focused;
  close_->setColor(focused ? kCloseColor : kInactiveColor);
  minimize_->setColor(focused ? kMinimizeColor : kInactiveColor);
  maximize_->setColor(focused ? kMaximizeColor : kInactiveColor);
}

void WindowChartStyleBar::setTrafficLightsHovered(bool hovered) {
  if (hovered == trafficLightsHovered_) return;
  trafficLightsHovered_ = hovered;
  for (auto* button : {close_, minimize_, maximize_}) button->setShowIcon(hovered);
}

void WindowChartStyleBar::rebuildCenter() {
  if (center_) center_->deleteLater();
  center_ = options_.centerBuilder ? options_.centerBuilder(state_.focused) : nullptr;
  if (center_) {
    center_->setParent(this);
    center_->show();
  }
}

void WindowChartStyleBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void WindowChartStyleBar::layoutParts() {
  // Everything is centred in the height above the one-pixel bottom border.
  const int inner = kHeight - 1;
  lights_->move(kLightsLeft, (inner - lights_->height()) / 2);
  if (center_) {
    const QRect area = rect().adjusted(kCenterPadding, 0, -kCenterPadding, -1);
    const QSize hint = naturalSize(center_);
    const int w = qBound(0, hint.width(), qMax(0, area.width()));
    const int h = qBound(0, hint.height(), inner);
    center_->setGeometry(area.left() + (area.width() - w) / 2, (inner - h) / 2, w, h);
  }
}

void WindowChartStyleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const KitPalette& palette = kitPalette().current();
  painter.fillRect(rect(), palette[kBackground]);
  painter.fillRect(QRect(0, height() - 1, width(), 1), palette[kBottomBorder]);
}

bool WindowChartStyleBar::onTrafficLights(QPointF position) const {
  return QRectF(lights_->geometry()).contains(position);
}

void WindowChartStyleBar::pointerDown(QPointF position, QPointF globalPosition, Qt::MouseButtons buttons) {
  pressPosition_ = position;
  pressGlobalPosition_ = globalPosition;
  pressButtons_ = buttons;
  panning_ = false;
  if (doubleClickTracker_.isDoubleClick(buttons, onTrafficLights(position), position)) toggleMaximize();
}

void WindowChartStyleBar::mousePressEvent(QMouseEvent* event) {
  pointerDown(event->position(), event->globalPosition(), event->buttons());
}

void WindowChartStyleBar::mouseDoubleClickEvent(QMouseEvent*) {
  // The press before this event has already been counted.
}

void WindowChartStyleBar::mouseMoveEvent(QMouseEvent* event) {
  if (!pressPosition_ || panning_ || event->buttons() == Qt::NoButton) return;
  if (QLineF(*pressPosition_, event->position()).length() <= kPanSlop) return;
  panning_ = true;
  panStarted();
}

void WindowChartStyleBar::mouseReleaseEvent(QMouseEvent*) { panning_ = false; }

void WindowChartStyleBar::panStarted() {
  // A press that became a drag is no click of a double click.
  doubleClickTracker_.reset();
  if (!pressPosition_ || !pressButtons_.testFlag(Qt::LeftButton) || onTrafficLights(*pressPosition_)) return;
  if (options_.windowActions.startMove) options_.windowActions.startMove(pressGlobalPosition_);
}

void WindowChartStyleBar::toggleMaximize() {
  if (options_.windowActions.toggleMaximize) options_.windowActions.toggleMaximize();
}

}  // namespace kw
