#include "pages/blueprint/blueprint_canvas/painting/blueprint_protected_overlay.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"
#include "kit/style/screen_colors.h"
#include "kit/widgets/icons/gaussian_blur.h"
#include "kit/widgets/kit_color_mix.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

namespace kw {

namespace {

constexpr double kBlurSigma = 12;
// The grab is blurred at a quarter of its size: the same look for a
// fraction of the work.
constexpr double kBlurDownscale = 4;
constexpr double kTintOpacity = 0.58;
constexpr QRgb kTintColor = kitDarkRgb(KitColorRole::pageBackground);
constexpr double kCardMaxWidth = 420;
constexpr double kCardEdgeSpace = 24;
constexpr double kCardPadding = 20;
constexpr int kMaxLines = 3;

// The message broken into at most three lines, the last one elided.
QStringList layoutLines(const QString& text, const QFont& font, double width) {
  QStringList lines;
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (lines.size() == kMaxLines - 1) {
      const QString rest = text.mid(line.textStart());
      lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

}  // namespace

BlueprintProtectedOverlay::BlueprintProtectedOverlay(QWidget* body) : QWidget(body) {
  setObjectName(QStringLiteral("blueprint_protected_overlay"));
  // Keys stay with the canvas beneath.
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setMessage(QString());
}

void BlueprintProtectedOverlay::setMessage(const QString& message) {
  const QString trimmed = message.trimmed();
  const QString shown = trimmed.isEmpty() ? kw::tr(QStringLiteral("blueprint_protected_canvas_message")) : message;
  if (shown == message_) return;
  message_ = shown;
  update();
}

void BlueprintProtectedOverlay::paintEvent(QPaintEvent*) {
  static bool grabbing = false;
  if (grabbing) return;  // this overlay is not part of what it blurs
  QPainter painter(this);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  if (QWidget* beneath = parentWidget(); beneath && width() > 0 && height() > 0) {
    QImage grab(size(), QImage::Format_ARGB32_Premultiplied);
    grab.fill(QColor::fromRgba(kTintColor));
    grabbing = true;
    beneath->render(&grab, QPoint(), QRegion(geometry()), QWidget::DrawChildren);
    grabbing = false;
    QImage small = grab.scaled((QSizeF(grab.size()) / kBlurDownscale).toSize().expandedTo(QSize(1, 1)),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    gaussianBlur(small, kBlurSigma / kBlurDownscale);
    painter.drawImage(rect(), small);
  }
  QColor tint = QColor::fromRgba(kTintColor);
  tint.setAlphaF(kTintOpacity);
  painter.fillRect(rect(), tint);

  const double cardWidth = std::max(0.0, std::min(kCardMaxWidth, width() - 2 * kCardEdgeSpace));
  const double textWidth = std::max(1.0, cardWidth - 2 * kCardPadding);
  const QFont font = kitFont(13, 600);
  const QStringList lines = layoutLines(message_, font, textWidth);
  const double lineHeight = QFontMetricsF(font).height();
  const double cardHeight = lines.size() * lineHeight + 2 * kCardPadding;
  QRectF card(0, 0, cardWidth, cardHeight);
  card.moveCenter(QRectF(rect()).center());
  painter.setPen(QPen(kitColorWithAlpha(kCanvasLight, 30), 1));
  painter.setBrush(kitColorWithAlpha(kCanvasDark, 150));
  painter.drawRoundedRect(card, 10, 10);
  painter.setFont(font);
  painter.setPen(KitColor(KitColorRole::strongText).resolve());
  double y = card.top() + kCardPadding;
  for (const QString& line : lines) {
    painter.drawText(QRectF(card.left() + kCardPadding, y, textWidth, lineHeight), Qt::AlignCenter, line);
    y += lineHeight;
  }
}

// Every pointer event over the body stops here.
void BlueprintProtectedOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }
void BlueprintProtectedOverlay::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void BlueprintProtectedOverlay::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void BlueprintProtectedOverlay::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace kw
