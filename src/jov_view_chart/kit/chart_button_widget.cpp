/*
 * Paints a clickable button around a text, an icon or a supplied widget and reports taps through a
 * callback. The constructor adopts the content, fixes the given sides and sets the enabled state;
 * two static makers build the filled kinds. A press is tracked in pressed_ and
 * handledOnPointerDown_, which a release, a lost grab, hiding or disabling clears through
 * cancelPress. paintEvent draws background, hover veil and border beneath the content, while the
 * disabled veil is a child widget stacked above it.
 */
#include "jov_view_chart/kit/chart_button_widget.h"

#include "jov_view_chart/kit/chart_icon_widget.h"
#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/kit/chart_text_widget.h"
#include "jov_view_chart/kit/chart_tip_watcher.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>

namespace kw {
namespace {

using namespace chart_kit;

// A fixed side; none sizes to the content. Infinite or huge sides take the
// largest size a widget can have.
std::optional<int> side(std::optional<double> value) {
  // NaN counts as no side given. The upper limit is tested before the conversion, because casting
  // an infinite or too large double to int is undefined. 40.6 becomes 41 and -3 becomes 0.
  if (!value || std::isnan(*value)) return std::nullopt;
  if (*value >= double(QWIDGETSIZE_MAX)) return QWIDGETSIZE_MAX;
  return int(std::round(std::max(*value, 0.0)));
}

}  // namespace

// Over the content, so the label and icon fade too.
class ChartButtonWidget::DisabledVeil : public QWidget {
 public:
  DisabledVeil(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {
    // Mouse events pass through the veil, so the disabled button itself still receives and
    // swallows them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(shape, withAlpha(kWhite, 0.3));
  }

 private:
  double radius_;
};

ChartButtonWidget::ChartButtonWidget(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  // An icon button without an icon falls back to the child, and the other kinds ignore the icon.
  content_ = params_.type == ButtonWidgetType::icon && params_.icon ? params_.icon : params_.child;
  // A child the icon stands in for is kept, unshown.
  if (params_.child && params_.child != content_) {
    // Parenting hands ownership to the button, so the unused child is deleted with it.
    params_.child->setParent(this);
    params_.child->hide();
  }
  if (content_) {
    content_->setParent(this);
    // Changing the parent hides a widget in Qt, so the content has to be shown again explicitly.
    content_->show();
  }
  if (params_.tooltip) tip_ = new ChartTipWatcher(this, *params_.tooltip);
  applyIconTint();
  applySize();
  resize(sizeHint());
  // Comes last: the veil of a button that starts disabled takes its geometry from the size set
  // above and must be raised over content that is already in place.
  setButtonEnabled(params_.isEnabled);
}

ChartButtonWidget::~ChartButtonWidget() = default;

ChartButtonWidget* ChartButtonWidget::primary(const QString& text, std::function<void()> onTap,
                                              std::optional<double> height, std::optional<double> width,
                                              ChartPrimaryButtonExtras extras, QWidget* parent) {
  return new ChartButtonWidget({.type = ButtonWidgetType::primary,
                                .onTap = std::move(onTap),
                                .child = ChartTextWidget::button(text),
                                .borderRadius = extras.borderRadius,
                                .width = width,
                                .height = height},
                               parent);
}

ChartButtonWidget* ChartButtonWidget::secondary(const QString& text, std::function<void()> onTap,
                                                std::optional<double> height, std::optional<double> width,
                                                ChartSecondaryButtonExtras extras, QWidget* parent) {
  return new ChartButtonWidget({.type = ButtonWidgetType::secondary,
                                .onTap = std::move(onTap),
                                .child = ChartTextWidget::button(text),
                                .borderRadius = extras.borderRadius,
                                .border = extras.border,
                                .borderColor = extras.borderColor,
                                .width = width,
                                .height = height,
                                .isEnabled = extras.isEnabled},
                               parent);
}

void ChartButtonWidget::setButtonEnabled(bool enabled) {
  params_.isEnabled = enabled;
  setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
  if (enabled) {
    // The veil exists only while the button is disabled. Clearing the pointer matters, since
    // resizeEvent and the next disabling test it.
    delete veil_;
    veil_ = nullptr;
  } else {
    // A press begun before the button was disabled must not tap, even if the button is enabled
    // again before the release.
    cancelPress();
    if (!veil_) veil_ = new DisabledVeil(radius(), this);
    veil_->setGeometry(rect());
    veil_->raise();
    veil_->show();
  }
  update();
}

double ChartButtonWidget::radius() const { return params_.borderRadius.value_or(kDefaultRadius); }

int ChartButtonWidget::padding(Qt::Orientation orientation) const {
  const bool filled = params_.type == ButtonWidgetType::primary || params_.type == ButtonWidgetType::secondary;
  if (!filled) return 0;
  return orientation == Qt::Horizontal ? kPaddingX : kPaddingY;
}

void ChartButtonWidget::applySize() {
  const std::optional<int> w = side(params_.width);
  const std::optional<int> h = side(params_.height);
  // A side that is not given stays free for the layout, with sizeHint as its preferred size.
  if (w) setFixedWidth(*w);
  if (h) setFixedHeight(*h);
  setSizePolicy(w ? QSizePolicy::Fixed : QSizePolicy::Preferred, h ? QSizePolicy::Fixed : QSizePolicy::Preferred);
}

QSize ChartButtonWidget::sizeHint() const {
  // A widget without a hint of its own reports -1 by -1; raising that to zero keeps it from eating
  // into the padding.
  const QSize inner = content_ ? content_->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
  QSize hint(inner.width() + 2 * padding(Qt::Horizontal), inner.height() + 2 * padding(Qt::Vertical));
  // A fixed side replaces the content and padding sum rather than adding to it.
  if (const std::optional<int> w = side(params_.width)) hint.setWidth(*w);
  if (const std::optional<int> h = side(params_.height)) hint.setHeight(*h);
  return hint;
}

void ChartButtonWidget::resizeEvent(QResizeEvent*) {
  if (veil_) veil_->setGeometry(rect());
  if (!content_) return;
  // The child kind hands its whole area to the content; the other kinds keep the content at its
  // hint.
  if (params_.type == ButtonWidgetType::child) {
    content_->setGeometry(rect());
    return;
  }
  // Centred; the padding only sizes the button.
  const QSize hint = content_->sizeHint();
  // Content larger than the button is cut to the button's size, so it does not reach past the
  // edges.
  QRect placed(QPoint(0, 0), QSize(std::min(hint.width(), width()), std::min(hint.height(), height())));
  placed.moveCenter(rect().center());
  content_->setGeometry(placed);
  if (veil_) veil_->setGeometry(rect());
}

void ChartButtonWidget::applyIconTint() {
  if (params_.type != ButtonWidgetType::icon) return;
  // The content may be the fallback child or some other widget, which has no tint to set.
  auto* icon = dynamic_cast<ChartIconWidget*>(content_);
  if (!icon) return;
  const std::optional<QColor>& tintColor = hovered_ ? params_.iconHoverColor : params_.iconColor;
  if (tintColor) icon->setColor(*tintColor);
}

void ChartButtonWidget::setHovered(bool hovered) {
  // Repeated enter or leave events cause no new tint or repaint.
  if (hovered == hovered_) return;
  hovered_ = hovered;
  applyIconTint();
  update();
}

void ChartButtonWidget::enterEvent(QEnterEvent*) { setHovered(true); }

void ChartButtonWidget::leaveEvent(QEvent*) { setHovered(false); }

bool ChartButtonWidget::event(QEvent* event) {
  // A grab or a hidden button ends the press without a tap.
  if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide) cancelPress();
  return QWidget::event(event);
}

void ChartButtonWidget::cancelPress() {
  pressed_ = false;
  handledOnPointerDown_ = false;
}

void ChartButtonWidget::mousePressEvent(QMouseEvent* event) {
  // Accepted even when disabled or for other mouse buttons, so the click does not travel on to the
  // parent widget.
  event->accept();
  if (!params_.isEnabled || event->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
  if (params_.tapOnPointerDown && params_.onTap) {
    // Set before the callback runs: if the callback opens a nested event loop that delivers the
    // release, that release already counts as handled and does not tap a second time.
    handledOnPointerDown_ = true;
    params_.onTap();
  }
}

void ChartButtonWidget::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void ChartButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !pressed_) return;
  const bool inside = rect().contains(event->position().toPoint());
  // Copied before cancelPress clears it. The press is also ended before the callback, so the
  // callback finds the button at rest.
  const bool handled = handledOnPointerDown_;
  cancelPress();
  update();
  // Dragging off the button before releasing abandons the tap; dragging back in first still
  // counts.
  if (!inside || handled || !params_.isEnabled || !params_.onTap) return;
  params_.onTap();
}

void ChartButtonWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double r = radius();
  const QRectF box = rect();
  QPainterPath shape;
  shape.addRoundedRect(box, r, r);

  const bool filled = params_.type == ButtonWidgetType::primary || params_.type == ButtonWidgetType::secondary;
  if (filled) {
    const bool primary = params_.type == ButtonWidgetType::primary;
    // The shadows are the whole shape shifted by 0.49, so the clip cuts what would stick out. The
    // gradient then covers all but a thin strip at top and bottom, where they remain visible.
    painter.setClipPath(shape);
    // The two hairline shadows: dark above, light below.
    painter.fillPath(shape.translated(0, -0.49), withAlpha(kBlack, 0.5));
    painter.fillPath(shape.translated(0, 0.49), QColor(255, 255, 255, 12));
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgba(primary ? kPrimaryTop : kSecondaryTop));
    gradient.setColorAt(1, QColor::fromRgba(primary ? kPrimaryBottom : kSecondaryBottom));
    QPainterPath inner;
    inner.addRoundedRect(box.adjusted(0, 0.49, 0, -0.49), r, r);
    painter.fillPath(inner, gradient);
    if (!primary) {
      painter.setPen(QPen(QColor::fromRgba(kSecondaryOutline), 0.97));
      painter.setBrush(Qt::NoBrush);
      // The inset is about half the pen width of 0.97, so the stroke's outer edge meets the
      // button's edge instead of being cut in half.
      painter.drawRoundedRect(box.adjusted(0.49, 0.49, -0.49, -0.49), r, r);
    }
    painter.setClipping(false);
  }
  // The hover and press veil: the icon kind's light one, the filled kinds' faint one.
  if (params_.isEnabled && (hovered_ || pressed_)) {
    if (params_.type == ButtonWidgetType::icon) {
      painter.fillPath(shape, withAlpha(kWhite, 0.2));
    } else if (filled) {
      painter.fillPath(shape, withAlpha(kWhite, pressed_ ? 0.1 : 0.08));
    }
  }
  // Drawn last and for any kind, so the veil does not tint it; the half-pixel inset keeps the
  // one-pixel line inside the widget.
  if (params_.border) {
    painter.setPen(QPen(params_.borderColor.value_or(QColor::fromRgba(kAccent)), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
  }
}

}  // namespace kw
