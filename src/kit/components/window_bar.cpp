#include "kit/components/window_bar.h"

#include "kit/style/rounded_shapes.h"
#include "kit/widgets/buttons/button_widget.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kw {
namespace {

constexpr double kTitleSize = 13;
constexpr int kCloseButtonSize = 18;
constexpr double kCloseIconSize = 10;
// A mouse drag begins once the pointer has moved this far from its press.
constexpr double kPanSlop = 2;

// The bar's hairline shadows (the bevel pair), drawn on its own edge rows
// (a widget cannot paint outside its box) at the 0.49 of a pixel they
// would cover.
constexpr double kHairlineCover = 0.49;

}  // namespace

QSize naturalSize(const QWidget* part) {
  return part->sizeHint().expandedTo(part->minimumSize()).boundedTo(part->maximumSize());
}

WindowTitleBar::WindowTitleBar(WindowTitleBarOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  if (options_.leftTitle) {
    left_ = new TextWidget(TextWidgetOptions{.text = *options_.leftTitle,
                                             .color = KitColorRole::bodyText,
                                             .size = kTitleSize,
                                             .softWrap = false},
                           this);
  }
  if (options_.centerContent) {
    center_ = options_.centerContent;
    center_->setParent(this);
  } else if (options_.centerTitle) {
    center_ = new TextWidget(TextWidgetOptions{.text = *options_.centerTitle,
                                               .color = KitColorRole::strongText,
                                               .size = kTitleSize,
                                               .softWrap = false},
                             this);
  }
  if (options_.closeAction) {
    right_ = new ButtonWidget(
        ButtonWidgetOptions{.type = ButtonWidgetType::icon,
                            .onTap = options_.closeAction,
                            .icon = IconWidget::svg(kCloseIcon, IconWidgetSvgOptions{.size = kCloseIconSize}),
                            .tooltip = QStringLiteral("close_label"),
                            .width = kCloseButtonSize,
                            .height = kCloseButtonSize},
        this);
  }
  layoutParts();
}

QSize WindowTitleBar::sizeHint() const {
  int width = kPaddingLeft + kPaddingRight;
  const int side = qMax(left_ ? naturalSize(left_).width() : 0, right_ ? right_->width() : 0);
  width += 2 * side + (center_ ? naturalSize(center_).width() : 0);
  return QSize(width, kHeight);
}

void WindowTitleBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

// The side parts are laid out first; the centre then gets equal room on both
// sides, the larger of the two side widths, so it stays centred over the bar
// whatever the sides take.
void WindowTitleBar::layoutParts() {
  const QRect inner = rect().adjusted(kPaddingLeft, 0, -kPaddingRight, 0);
  auto centredVertically = [&](QWidget* part, int x, int w) {
    const int h = qMin(naturalSize(part).height(), inner.height());
    part->setGeometry(x, inner.top() + (inner.height() - h) / 2, w, h);
  };

  int leftWidth = 0;
  if (left_) {
    leftWidth = qBound(0, naturalSize(left_).width(), qMax(0, inner.width()));
    centredVertically(left_, inner.left(), leftWidth);
  }
  int rightWidth = 0;
  if (right_) {
    rightWidth = right_->width();
    centredVertically(right_, inner.right() + 1 - rightWidth, rightWidth);
  }
  if (center_) {
    const int side = qMax(leftWidth, rightWidth);
    const QRect area = inner.adjusted(side, 0, -side, 0);
    const int w = qBound(0, naturalSize(center_).width(), qMax(0, area.width()));
    centredVertically(center_, area.left() + (area.width() - w) / 2, w);
  }
}

void WindowTitleBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const QPainterPath shape = topRoundedShape(box, options_.cornerRadius);
  painter.fillPath(shape, color(kBackground));
  painter.setClipPath(shape);
  painter.fillRect(QRectF(box.left(), box.top(), box.width(), 1),
                   color(KitColor(KitColorRole::bevelShadow).withOpacity(kHairlineCover)));
  painter.fillRect(QRectF(box.left(), box.bottom() - 1, box.width(), 1),
                   color(KitColor(KitColorRole::bevelHighlight).withOpacity(kHairlineCover)));
}

void WindowTitleBar::mousePressEvent(QMouseEvent* event) {
  if (!movesNativeWindow() && !options_.dragCallback) {
    // Without either, the bar leaves drags to whatever holds it.
    event->ignore();
    return;
  }
  pressPosition_ = event->position();
  pressGlobalPosition_ = event->globalPosition();
  pressButtons_ = event->buttons();
  lastGlobalPosition_ = event->globalPosition();
  panning_ = false;
}

void WindowTitleBar::mouseMoveEvent(QMouseEvent* event) {
  if (!pressPosition_ || event->buttons() == Qt::NoButton) {
    event->ignore();
    return;
  }
  if (!panning_) {
    if (QLineF(*pressPosition_, event->position()).length() <= kPanSlop) return;
    panning_ = true;
    panStarted();
    // A native drag hands the pointer to the window system.
    if (movesNativeWindow()) return;
  }
  if (movesNativeWindow() || !options_.dragCallback || !pressButtons_.testFlag(Qt::LeftButton)) return;
  // Screen positions: the dialog moves under the pointer with each step.
  const QPointF delta = event->globalPosition() - lastGlobalPosition_;
  lastGlobalPosition_ = event->globalPosition();
  if (!delta.isNull()) options_.dragCallback(delta);
}

void WindowTitleBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressPosition_) {
    event->ignore();
    return;
  }
  panning_ = false;
}

void WindowTitleBar::panStarted() {
  if (!movesNativeWindow() || !pressPosition_) return;
  if (!pressButtons_.testFlag(Qt::LeftButton)) return;
  if (right_ && right_->geometry().contains(pressPosition_->toPoint())) return;
  options_.windowActions.startMove(pressGlobalPosition_);
}

}  // namespace kw
