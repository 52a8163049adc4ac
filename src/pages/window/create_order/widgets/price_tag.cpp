#include "pages/window/create_order/widgets/price_tag.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kw {

namespace {

constexpr double kSmallSize = 12;
constexpr double kLargeSize = 22;
constexpr double kTailSize = 20;
constexpr int kRegular = 400;
constexpr int kThin = 200;

}  // namespace

QString normalizePriceText(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("--");
  const qsizetype dot = text.indexOf(u'.');
  if (dot < 0) return text + QStringLiteral(".00");
  QString fraction = text.mid(dot + 1);
  while (fraction.size() < 2) fraction += u'0';
  return text.left(dot) + u'.' + fraction;
}

std::vector<PriceSpanRun> buildPriceSpan(const QString& text) {
  const qsizetype dot = text.indexOf(u'.');
  if (text == QStringLiteral("--") || dot < 0) return {{text, kSmallSize, kRegular}};
  std::vector<PriceSpanRun> runs{{text.left(dot + 1), kSmallSize, kRegular}};
  const QString fraction = text.mid(dot + 1);
  if (fraction.size() > 2) {
    runs.push_back({fraction.left(fraction.size() - 2), kSmallSize, kRegular});
    runs.push_back({fraction.right(2), kTailSize, kThin});
  } else {
    runs.push_back({fraction, kLargeSize, kRegular});
  }
  return runs;
}

namespace detail {

double PriceTagPainter::slantOf(QSizeF size) {
  return kitClamp(size.height(), 0, size.width() - kMinSlantRoom);
}

QPainterPath PriceTagPainter::buildPath(QSizeF size, PriceTagDirection direction) {
  const double w = size.width();
  const double h = size.height();
  const double s = slantOf(size);
  const double r = kCornerRadius;
  const double d = 2 * r;
  QPainterPath path;
  if (direction == PriceTagDirection::left) {
    path.moveTo(r, 0);
    path.lineTo(w, 0);
    path.lineTo(w - s, h);
    path.lineTo(r, h);
    path.arcTo(QRectF(0, h - d, d, d), 270, -90);
    path.lineTo(0, r);
    path.arcTo(QRectF(0, 0, d, d), 180, -90);
  } else {
    path.moveTo(s, 0);
    path.lineTo(w - r, 0);
    path.arcTo(QRectF(w - d, 0, d, d), 90, -90);
    path.lineTo(w, h - r);
    path.arcTo(QRectF(w - d, h - d, d, d), 0, -90);
    path.lineTo(0, h);
  }
  path.closeSubpath();
  return path;
}

void PriceTagPainter::paint(QPainter& painter, QSizeF size) {
  if (size.width() <= 0 || size.height() <= 0) return;
  lastSize_ = size;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient_.brush(QRectF(QPointF(0, 0), size)));
  painter.drawPath(buildPath(size, direction_));
  painter.restore();
}

bool PriceTagPainter::hitTest(QPointF point) const {
  if (!lastSize_) return true;
  return buildPath(*lastSize_, direction_).contains(point);
}

}  // namespace detail

PriceTag::PriceTag(PriceTagOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)), painter_(options_.gradient, options_.direction) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PriceTag::setOptions(PriceTagOptions options) {
  if (options_ == options) return;
  const detail::PriceTagPainter next(options.gradient, options.direction);
  if (next.shouldRepaint(painter_)) {
    painter_ = next;
    plateStale_ = true;
  }
  options_ = std::move(options);
  update();
}

QString PriceTag::shownLabel() const {
  const QString key = options_.label.trimmed();
  return key.isEmpty() ? QString() : kw::tr(key);
}

void PriceTag::kitChanged(KitChange change) {
  if (change == KitChange::palette) plateStale_ = true;
}

void PriceTag::paintEvent(QPaintEvent*) {
  const QSizeF size = this->size();
  const qreal ratio = devicePixelRatioF();
  if (plateStale_ || plate_.size() != (size * ratio).toSize() || plate_.devicePixelRatio() != ratio) {
    plate_ = QPixmap((size * ratio).toSize());
    plate_.setDevicePixelRatio(ratio);
    plate_.fill(Qt::transparent);
    if (!plate_.isNull()) {
      QPainter plate(&plate_);
      painter_.paint(plate, size);
      ++plateRenders_;
    }
    plateStale_ = false;
  }
  QPainter painter(this);
  if (!plate_.isNull()) painter.drawPixmap(0, 0, plate_);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QString label = shownLabel();
  if (!label.isEmpty()) {
    painter.setPen(KitColor(KitColorRole::strongText).resolve());
    const QFont font = kitFont(kLabelSize, kRegular);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    painter.drawText(QPointF(options_.labelInset.left(), options_.labelInset.top() + metrics.ascent()), label);
  }
  paintPrice(painter);
}

void PriceTag::paintPrice(QPainter& painter) const {
  const bool left = options_.direction == PriceTagDirection::left;
  const QRectF box = QRectF(rect()).adjusted(left ? kPriceInsetCurved : kPriceInsetSlanted, kPriceInsetTop,
                                             -(left ? kPriceInsetSlanted : kPriceInsetCurved), 0);
  const std::vector<PriceSpanRun> runs = buildPriceSpan(options_.priceText);
  double width = 0;
  double descent = 0;
  for (const PriceSpanRun& run : runs) {
    const QFontMetricsF metrics(kitFont(run.size, run.weight));
    width += metrics.horizontalAdvance(run.text);
    descent = std::max(descent, metrics.descent());
  }
  double x = box.left() + (box.width() - width) / 2;
  const double baseline = box.bottom() - descent;
  painter.setPen(KitColor(KitColorRole::strongText).resolve());
  for (const PriceSpanRun& run : runs) {
    const QFont font = kitFont(run.size, run.weight);
    painter.setFont(font);
    painter.drawText(QPointF(x, baseline), run.text);
    x += QFontMetricsF(font).horizontalAdvance(run.text);
  }
}

}  // namespace kw
