/*
 * Builds a title bar with three round window buttons at the left and a centred widget supplied by
 * a builder. The buttons run their own actions on release, while the bar passes its mouse events
 * to a shared gesture object that decides on dragging and maximising. Hovering the button group
 * shows the icons of all three together. A change of focus recolours the buttons, builds the
 * centre anew and lays the bar out again, in that order.
 */
#include "kit/components/window_chart_style_bar.h"

#include "kit/components/window_bar.h"
#include "kit/widgets/icons/icon_widget.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kw {
namespace {

const QString kCloseIcon = QStringLiteral("assets/svg/mac_close.svg");
const QString kMinimizeIcon = QStringLiteral("assets/svg/mac_min.svg");
const QString kMaximizeIcon = QStringLiteral("assets/svg/mac_maximize.svg");

}  // namespace

namespace detail {

WindowTrafficLightButton::WindowTrafficLightButton(KitColor color, const QString& iconAsset,
                                                   std::function<void()> onTap, QWidget* parent)
    : KitWidget(parent),
      color_(color),
      icon_(IconWidget::svg(iconAsset, IconWidgetSvgOptions{.size = kSize}, this)),
      onTap_(std::move(onTap)) {
  setFixedSize(kSize, kSize);
  // The icon lies over the button, so without this it would be the mouse target whenever it is
  // shown.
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

// Asks relative to the button, so the answer holds even while the window itself is not shown;
// isVisible() would then be false.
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
  // Qt sends the release to the widget that took the press, even outside it, so leaving the button
  // before letting go cancels the tap. pressed_ is cleared before the callback runs.
  if (rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

}  // namespace detail

WindowChartStyleBar::WindowChartStyleBar(WindowChartStyleBarOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // These callbacks run only on later mouse events, so they may rely on lights_, which is created
  // further down. Each looks up its action when called, and an empty one is skipped.
  gestures_ = new TitleBarGestures(
      this, {.onButtons = [this](QPointF position, QPointF) { return onTrafficLights(position); },
             .startDrag =
                 [this](QPointF globalPress) {
                   if (options_.windowActions.startMove) options_.windowActions.startMove(globalPress);
                 },
             .toggleMaximize = [this] { toggleMaximize(); }});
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
  // Three lights have two gaps between them, so the box ends flush with the last light. Its
  // geometry also serves as the hover and no-drag area.
  lights_->setFixedSize(2 * step + detail::WindowTrafficLightButton::kSize,
                        detail::WindowTrafficLightButton::kSize);
  lights_->installEventFilter(this);
  // Presses the buttons accept never reach the bar's own handlers, so the gesture object has to
  // watch for them here.
  gestures_->watchButtons({close_, minimize_, maximize_});

  rebuildCenter();
  layoutParts();
}

QSize WindowChartStyleBar::sizeHint() const {
  return QSize(2 * kCenterPadding + (center_ ? naturalSize(center_).width() : 0), kHeight);
}

bool WindowChartStyleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lights_) {
    // Qt sends no Leave to a parent when the pointer moves onto its child, so the icons stay shown
    // while the pointer crosses from one light to the next.
    if (event->type() == QEvent::Enter) setTrafficLightsHovered(true);
    if (event->type() == QEvent::Leave) setTrafficLightsHovered(false);
  }
  return false;
}

void WindowChartStyleBar::setState(WindowChartStyleBarState state) {
  if (state == state_) return;
  const bool focusChanged = state.focused != state_.focused;
  // Must be stored before the calls below, which read the focus from state_. A change in another
  // field is stored without rebuilding anything.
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
  // Deferred deletion lets a handler of the old centre that is still running finish first.
  if (center_) center_->deleteLater();
  center_ = options_.centerBuilder ? options_.centerBuilder(state_.focused) : nullptr;
  if (center_) {
    center_->setParent(this);
    // setParent() leaves a widget hidden, and a child added to a visible bar does not appear by
    // itself. The new centre has no geometry yet, so callers follow with layoutParts().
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
    // On a bar narrower than both paddings the area's width is negative; qMax keeps the upper
    // bound at 0, as qBound needs a maximum no smaller than its minimum.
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

// Tests the whole group's box, so the gaps between the lights also count as buttons and neither
// drag nor maximise.
bool WindowChartStyleBar::onTrafficLights(QPointF position) const {
  return QRectF(lights_->geometry()).contains(position);
}

void WindowChartStyleBar::mousePressEvent(QMouseEvent* event) { gestures_->press(*event); }

// Without this override QWidget would pass the event to mousePressEvent(), and a double click that
// follows its own press would be counted twice.
void WindowChartStyleBar::mouseDoubleClickEvent(QMouseEvent* event) { gestures_->doubleClick(*event); }

void WindowChartStyleBar::mouseMoveEvent(QMouseEvent* event) { gestures_->move(*event); }

void WindowChartStyleBar::mouseReleaseEvent(QMouseEvent*) { gestures_->release(); }

void WindowChartStyleBar::toggleMaximize() {
  if (options_.windowActions.toggleMaximize) options_.windowActions.toggleMaximize();
}

}  // namespace kw
