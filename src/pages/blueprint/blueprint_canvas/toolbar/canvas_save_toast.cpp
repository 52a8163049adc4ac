#include "pages/blueprint/blueprint_canvas/toolbar/canvas_save_toast.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/icons/icon_widget.h"
#include "kit/widgets/text_widget.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kw {

namespace {

constexpr QRgb kCardFill = kitDarkRgb(KitColorRole::panelBackground);
constexpr double kCardFillOpacity = 0.92;
constexpr QRgb kCardBorder = kitDarkRgb(KitColorRole::raised);
constexpr double kCardRadius = 8;
constexpr QRgb kIconColor = kitDarkRgb(KitColorRole::accent);
constexpr int kIconSize = 16;
constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kIconGap = 10;
constexpr int kLineGap = 2;

KitColor white(double opacity = 1) { return KitColor(KitColorRole::strongText).withOpacity(opacity); }

}  // namespace

CanvasSaveToastPlace canvasSaveToastPlace(QPoint viewportTopLeft, QSize viewportSize, QSize overlaySize) {
  const double left = kitClamp(viewportTopLeft.x() + 12, 8, overlaySize.width() - 12);
  const double top = kitClamp(viewportTopLeft.y() + 8, 8, std::max(overlaySize.height() - 64, 8));
  const double width = kitClamp(viewportSize.width() * 0.45, 180, 320);
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width)};
}

CanvasSaveToast::CanvasSaveToast(QWidget* parent) : KitWidget(parent) {
  setObjectName(QStringLiteral("canvas_save_toast"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  icon_ = IconWidget::svg(QStringLiteral("assets/svg/save_file.svg"),
                          {.size = kIconSize, .color = KitColor::fixed(QColor::fromRgba(kIconColor))}, this);
  title_ = new TextWidget({.text = QStringLiteral("save_success"), .color = white(), .size = 13, .weight = 600}, this);
  line_ =
      new TextWidget({.text = QStringLiteral("blueprint_saved_to_workspace"), .color = white(0.7), .size = 12}, this);
  for (QWidget* part : std::initializer_list<QWidget*>{icon_, title_, line_}) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

int CanvasSaveToast::textWidth(int width) const {
  return std::max(0, width - 2 * (kCardInset + kPadX) - kIconSize - kIconGap);
}

int CanvasSaveToast::resizeGetHeight(int width) const {
  const int text = textWidth(width);
  return 2 * (kCardInset + kPadY) + title_->resizeGetHeight(text) + kLineGap + line_->resizeGetHeight(text);
}

QSize CanvasSaveToast::sizeHint() const { return {240, resizeGetHeight(240)}; }

void CanvasSaveToast::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  const int text = textWidth(width());
  const int x = kCardInset + kPadX;
  const int y = kCardInset + kPadY;
  const int titleHeight = title_->resizeGetHeight(text);
  icon_->setGeometry(x, y + std::max(0, (titleHeight - kIconSize) / 2), kIconSize, kIconSize);
  const int textX = x + kIconSize + kIconGap;
  title_->setGeometry(textX, y, text, titleHeight);
  line_->setGeometry(textX, y + titleHeight + kLineGap, text, line_->resizeGetHeight(text));
}

void CanvasSaveToast::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(rect()).adjusted(kCardInset + 0.5, kCardInset + 0.5, -kCardInset - 0.5, -kCardInset - 0.5);
  QColor fill = QColor::fromRgba(kCardFill);
  fill.setAlphaF(static_cast<float>(kCardFillOpacity));
  painter.setBrush(fill);
  painter.setPen(QPen(QColor::fromRgba(kCardBorder), 1));
  painter.drawRoundedRect(card, kCardRadius, kCardRadius);
}

}  // namespace kw
