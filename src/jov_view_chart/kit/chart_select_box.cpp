#include "jov_view_chart/kit/chart_select_box.h"

#include "jov_view_chart/kit/chart_icon_widget.h"
#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kw {
namespace {

using namespace chart_kit;

constexpr qint64 kFrameMs = 16;

QFont boxFont() { return JovVisualFonts::text(12, 500); }

}  // namespace

ChartSelectBox::ChartSelectBox(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ChartSelectBox::~ChartSelectBox() { ticker_.cancel(); }

void ChartSelectBox::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void ChartSelectBox::setOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  turnFrom_ = turn_;
  turnStartMs_ = clock().nowMs();
  ticker_.cancel();
  scheduleStep();
}

// Frames of 16 ms, the last one exactly at the end of the turn. The timer
// belongs to this box and is cancelled with it.
void ChartSelectBox::scheduleStep() {
  const qint64 left = turnStartMs_ + kTurnMs - clock().nowMs();
  ticker_ = scheduler().singleShot(std::clamp<qint64>(left, 0, kFrameMs), [this] { step(); });
}

void ChartSelectBox::step() {
  const double target = open_ ? 1 : 0;
  const double t = std::clamp(double(clock().nowMs() - turnStartMs_) / double(kTurnMs), 0.0, 1.0);
  turn_ = turnFrom_ + (target - turnFrom_) * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
  if (t >= 1) {
    turn_ = target;
  } else {
    scheduleStep();
  }
  update();
}

QSize ChartSelectBox::sizeHint() const {
  const QFontMetrics metrics(boxFont());
  const int contentHeight = std::max(metrics.height(), kArrowSize);
  return {metrics.horizontalAdvance(text_) + 1 + kArrowGap + kArrowSize + 2 * kPaddingX, contentHeight + 2 * kPaddingY};
}

void ChartSelectBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor::fromRgba(kFieldBorder), 1));
  painter.setBrush(QColor::fromRgba(kFieldFill));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

  const QRect inner = rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
  const QRect textRect(inner.left(), inner.top(), std::max(0, inner.width() - kArrowGap - kArrowSize), inner.height());
  painter.setFont(boxFont());
  painter.setPen(QColor::fromRgba(kSecondaryText));
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetrics(boxFont()).elidedText(text_, Qt::ElideRight, textRect.width()));

  static const QImage arrow = ChartIconWidget::render(
      {.type = IconWidgetType::svg, .path = QStringLiteral("assets/svg/arrow_down.svg"), .size = kArrowSize,
       .color = QColor::fromRgba(kSecondaryText)},
      2);
  const QPointF centre(inner.right() + 1 - kArrowSize / 2.0, inner.center().y() + 0.5);
  painter.translate(centre);
  painter.rotate(180 * turn_);
  painter.drawImage(QRectF(-kArrowSize / 2.0, -kArrowSize / 2.0, kArrowSize, kArrowSize), arrow);
}

}  // namespace kw
