/*
 * Draws a percentage slider and turns presses and drags into whole percents without changing the
 * value itself: the percent goes out through onChanged, and the thumb moves once the owner hands
 * it back through setOptions. A left press reports the start and a first percent, moves report
 * further ones, a release reports the end and a lost press the cancel. The value bubble is a
 * separate widget in the window's top layer and does not follow the bar by itself, so changes of
 * options, hover, geometry or visibility go through syncBubble.
 */
#include "kit/widgets/fields/quantity_slider_bar.h"

#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/style/kit_color.h"
#include "kit/style/kit_font.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kw {
namespace {

const std::vector<int> kDefaultScale{0, 25, 50, 75, 100};
constexpr double kBubbleOpacity = 0.85;
const KitColor kActive = KitColorRole::accent;
const KitColor kInactive = KitColorRole::track;

bool usableLength(double length) { return std::isfinite(length) && length >= 1; }

// A square of edge turned by 45 degrees about centre, corners rounded.
void fillDiamond(QPainter& painter, QPointF centre, double edge, double radius, const QColor& fill) {
  // Translating first makes the rotation turn about the centre; save and restore keep both out of
  // the caller's later drawing. The tips reach edge / √2 from the centre, about 6.4 for an edge of
  // 9.
  painter.save();
  painter.translate(centre);
  painter.rotate(45);
  QPainterPath path;
  path.addRoundedRect(QRectF(-edge / 2, -edge / 2, edge, edge), radius, radius);
  painter.fillPath(path, fill);
  painter.restore();
}

}  // namespace

// The value bubble: a text box in the window's top layer, letting the
// pointer through to whatever is under it.
class QuantitySliderBubble : public KitWidget {
 public:
  QuantitySliderBubble() {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    // Measured with the same font paintEvent draws in, leaving 6 at each side and 1 above and
    // below; change both fonts together or the text may no longer fit.
    const QFontMetricsF metrics(kitFont(10, 400));
    resize(kitPixels(metrics.horizontalAdvance(text_) + 12), kitPixels(metrics.height() + 2));
    update();
  }
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 2, 2);
    painter.fillPath(box, color(KitColor(KitColorRole::accent).withOpacity(kBubbleOpacity)));
    painter.setFont(kitFont(10, 400));
    painter.setPen(color(KitColorRole::strongText));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text_);
  }

 private:
  QString text_;
};

QuantitySliderBar::QuantitySliderBar(QuantitySliderBarOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  setMouseTracking(false);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
}

// The bubble is created without a parent and handed to the host, so it does not go with the bar as
// a child would. The pointer is null if it was never made or is already deleted.
QuantitySliderBar::~QuantitySliderBar() { delete bubble_.data(); }

void QuantitySliderBar::setOptions(QuantitySliderBarOptions options) {
  const QuantitySliderBarOptions previous = options_;
  options_ = std::move(options);  // the latest closures even when the look is unchanged
  if (previous == options_) return;
  update();
  syncBubble();
}

std::optional<int> QuantitySliderBar::percentAt(double x, double width) {
  // Positions past the inset ends are clamped, so a drag may leave the bar. For a width of 211 the
  // track is 200 long: x = 105.5 gives q = 100 and so 50, x = 300 gives 100. The floor of 1 keeps
  // the division valid for widths below 12.
  if (!usableLength(width) || std::isnan(x)) return std::nullopt;
  const double length = std::max(1.0, width - 2 * kInset);
  const double q = kitClamp(x - kInset, 0, length);
  return static_cast<int>(std::round(q / length * 100));
}

std::optional<qint64> QuantitySliderBar::mappedValue(double percent) const {
  if (!options_.minValue || !options_.maxValue) return std::nullopt;
  const double low = *options_.minValue;
  // With low as a double the subtraction cannot overflow int. Bounds of 10 and 20 turn 25 % into
  // 12.5 and so 13; with 20 and 10 the values count down.
  return static_cast<qint64>(std::round(low + percent / 100 * (*options_.maxValue - low)));
}

double QuantitySliderBar::shownValue() const {
  if (std::isnan(options_.value)) return 0;
  return kitClamp(options_.value, 0, 100);
}

QString QuantitySliderBar::bubbleText() const {
  // Mapped numbers stay bare unless a unit is given. With bounds of 0 and 20 a value of 55 reads
  // 11, without them 55%.
  if (const std::optional<qint64> mapped = mappedValue(shownValue())) {
    return QString::number(*mapped) + options_.unit.value_or(QString());
  }
  return QString::number(static_cast<qint64>(std::round(shownValue()))) + options_.unit.value_or(QStringLiteral("%"));
}

QString QuantitySliderBar::tickLabel(int percent) const {
  if (options_.mapTickLabels) {
    if (const std::optional<qint64> mapped = mappedValue(percent)) return QString::number(*mapped);
  }
  return QString::number(percent);
}

bool QuantitySliderBar::isBubbleShown() const { return bubble_ && bubble_->isVisible(); }

QRect QuantitySliderBar::bubbleRect() const {
  const QSize size = bubble_ ? bubble_->size() : QSize();
  // Left edge at 0 %, right edge at 100 %, centred in between.
  const double share = shownValue() / 100;
  // On a bar 200 wide a bubble of 30 stands at 0, 85 and 170 for 0, 50 and 100 %, so it stays
  // within the bar's sides as long as it is the narrower one.
  const double left = share * width() - share * size.width();
  return {QPoint(static_cast<int>(std::round(left)), static_cast<int>(-kBubbleLift)), size};
}

void QuantitySliderBar::syncBubble() {
  // Visibility counts too, as the bubble lives outside the bar and would otherwise stay on screen
  // after the bar is hidden.
  const bool wanted = (options_.showValueLabel || hovered_) && isVisible();
  if (!wanted) {
    if (bubble_) bubble_->hide();
    return;
  }
  TopOverlayHost* host = TopOverlayHost::of(this);
  if (!host) return;
  if (!bubble_) bubble_ = new QuantitySliderBubble;
  // The text comes before the move because setText resizes the bubble and bubbleRect works from
  // that size.
  bubble_->setText(bubbleText());
  if (bubble_->parentWidget() != host->root() || !bubble_->isVisible()) host->add(bubble_);
  bubble_->move(host->mapFromAnchor(this, bubbleRect().topLeft()));
  bubble_->raise();
}

void QuantitySliderBar::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  syncBubble();
}

bool QuantitySliderBar::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter: setHovered(true); break;
    case QEvent::HoverLeave: setHovered(false); break;
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
      // The system took the press away: the drag is cancelled, not ended.
      if (std::exchange(pressing_, false)) {
        // pressing_ is already false here, so a hide caused by the callback cannot cancel twice
        // and a later release reports no end. The action is copied because the owner may replace
        // the options from inside it.
        const KitAction<> cancel = options_.onChangeCancel;
        cancel();
      }
      break;
    default: break;
  }
  return KitWidget::event(event);
}

void QuantitySliderBar::updateByPosition(double x) {
  const std::optional<int> percent = percentAt(x, width());
  if (!percent) return;
  const KitAction<double> changed = options_.onChanged;  // the owner may hand new options from inside it
  // Each move event of a drag sends its percent, also when it equals the last one.
  changed(*percent);
}

void QuantitySliderBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressing_) return QWidget::mousePressEvent(event);
  if (!usableLength(width()) || !usableLength(height())) return;
  pressing_ = true;
  const KitAction<> start = options_.onChangeStart;
  start();
  updateByPosition(event->position().x());
}

void QuantitySliderBar::mouseMoveEvent(QMouseEvent* event) {
  // Moves also arrive while another button is held; pressing_ keeps those from changing the value.
  if (pressing_) updateByPosition(event->position().x());
}

void QuantitySliderBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !std::exchange(pressing_, false)) return QWidget::mouseReleaseEvent(event);
  const KitAction<> end = options_.onChangeEnd;
  end();
}

void QuantitySliderBar::moveEvent(QMoveEvent* event) {
  KitWidget::moveEvent(event);
  syncBubble();
}

void QuantitySliderBar::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  syncBubble();
}

void QuantitySliderBar::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  syncBubble();
}

void QuantitySliderBar::hideEvent(QHideEvent* event) {
  KitWidget::hideEvent(event);
  // A hidden bar may get no HoverLeave, so the state is reset here and the syncBubble below acts
  // on it.
  hovered_ = false;
  if (std::exchange(pressing_, false)) {
    const KitAction<> cancel = options_.onChangeCancel;
    cancel();
  }
  syncBubble();
}

void QuantitySliderBar::paintEvent(QPaintEvent*) {
  const double w = width();
  const double h = height();
  if (!usableLength(w) || !usableLength(h)) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double v = shownValue();
  // A height of 32 gives a band of 14 with the track centred at 7; the 18 below it hold the
  // labels.
  const double band = std::max(1.0, h - kScaleHeight);
  const double line = band / 2;
  // A width of 211 gives b = 5.5 and length = 200, the track percentAt measures, so the thumb
  // lands under the pointer. Below a width of 11 the length is 0 and all marks gather in the
  // middle.
  const double b = std::min(w / 2, kInset);
  const double length = std::max(w - b, b) - b;
  // A tick outside 0 ... 100 stands at the nearer end.
  const auto xAt = [&](double p) { return b + kitClamp(p, 0, 100) / 100 * length; };
  const QColor active = color(kActive);
  const QColor inactive = color(kInactive);

  QPainterPath track;
  track.addRoundedRect(QRectF(b, line - 1.5, length, 3), 1.5, 1.5);
  painter.fillPath(track, inactive);
  QPainterPath reached;
  reached.addRoundedRect(QRectF(b, line - 1.5, xAt(v) - b, 3), 1.5, 1.5);
  painter.fillPath(reached, active);

  for (int t : options_.ticks) fillDiamond(painter, QPointF(xAt(t), line), 6, 2, v >= t ? active : inactive);
  // Drawn after the marks so that the thumb covers one it stands on.
  fillDiamond(painter, QPointF(xAt(v), line), 9, 0, active);

  const std::vector<int>& scale = options_.ticks.empty() ? kDefaultScale : options_.ticks;
  painter.setFont(kitFont(9, 400));
  const QFontMetricsF metrics(painter.font());
  for (size_t i = 0; i < scale.size(); ++i) {
    const int t = scale[i];
    painter.setPen(QPen(v >= t ? active : inactive, 1));
    painter.drawLine(QPointF(xAt(t), band - 6), QPointF(xAt(t), band));
    const QString label = tickLabel(t);
    const double labelWidth = metrics.horizontalAdvance(label);
    painter.setPen(v >= t ? active : color(KitColorRole::secondaryText));
    // Centred under its tick, but kept inside the bar: the end labels
    // would otherwise lose their outer half.
    const double labelLeft = kitClamp(xAt(t) - labelWidth / 2, 0, std::max(0.0, w - labelWidth));
    painter.drawText(QRectF(labelLeft, band + 2, labelWidth, metrics.height()), Qt::AlignCenter | Qt::TextSingleLine,
                     label);
    // The last entry has no gap after it. Elsewhere four minor ticks split the gap in five: from
    // 25 to 50 they stand at 30, 35, 40 and 45, and a value of 33 colours only the 30 as reached.
    if (i + 1 == scale.size()) continue;
    const double next = scale[i + 1];
    for (int k = 1; k <= 4; ++k) {
      const double p = t + k * (next - t) / 5;
      painter.setPen(QPen(v >= p ? active : inactive, 1));
      painter.drawLine(QPointF(xAt(p), band - 6), QPointF(xAt(p), band - 3));
    }
  }
}

}  // namespace kw
