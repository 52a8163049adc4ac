#include "pages/main/extension/market_pill.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kw {

MarketPill::MarketPill(MarketPillOptions options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  setVisible(!options_.text.isEmpty());
}

void MarketPill::setOptions(MarketPillOptions options) {
  if (!assign(options_, std::move(options))) return;
  setVisible(!options_.text.isEmpty());
  relayout();
}

QString MarketPill::text() const { return options_.literal ? options_.text : kw::tr(options_.text); }

QFont MarketPill::textFont() const { return kitFont(options_.textSize, 500); }

QSize MarketPill::sizeHint() const {
  if (options_.text.isEmpty()) return {0, 0};
  const double width = QFontMetricsF(textFont()).horizontalAdvance(text()) + 2 * options_.padding;
  return {kitPixels(width), kitPixels(options_.height)};
}

QSize MarketPill::minimumSizeHint() const {
  if (options_.text.isEmpty()) return {0, 0};
  return {kitPixels(2 * options_.padding + options_.height), kitPixels(options_.height)};
}

void MarketPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(color(options_.border), 1));
  painter.setBrush(color(options_.fill));
  painter.drawRoundedRect(box, options_.radius, options_.radius);
  const QFont font = textFont();
  painter.setFont(font);
  painter.setPen(color(options_.textColor));
  const QRectF inner = QRectF(rect()).adjusted(options_.padding, 0, -options_.padding, 0);
  const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, inner.width());
  painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

namespace detail {

MarketPillOptions extensionBadge(QString label, bool literal, QColor colour, KitColor textColor) {
  const KitColor base = KitColor::fixed(colour);
  return {.text = std::move(label),
          .literal = literal,
          .fill = base.withOpacity(0.16),
          .border = base.withOpacity(0.46),
          .textColor = textColor};
}

}  // namespace detail

}  // namespace kw
