#include "kit/components/chart/chart_history_loading_badge.h"

#include "kit/widgets/loaders/loading_spinner.h"
#include "kit/widgets/text_widget.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

constexpr int kPadX = 8;
constexpr int kPadY = 2;
constexpr int kRing = 10;
constexpr int kGap = 8;

QEasingCurve cubic(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}

}  // namespace

ChartHistoryLoadingBadge::ChartHistoryLoadingBadge(ChartHistoryLoadingBadgeOptions options, QWidget* parent)
    : KitWidget(parent),
      options_(std::move(options)),
      easeIn_(cubic({0.42, 0}, {1, 1})),
      easeOut_(cubic({0, 0}, {0.58, 1})) {
  setObjectName(QString::fromLatin1(kPillName));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  ring_ = new LoadingSpinner({.size = kRing, .strokeWidth = 2, .color = KitColorRole::strongText}, this);
  label_ = new TextWidget({.text = options_.label,
                           .color = KitColorRole::strongText,
                           .size = 11,
                           .maxLines = 1,
                           .softWrap = false},
                          this);
  effect_ = new QGraphicsOpacityEffect(this);
  setGraphicsEffect(effect_);
  // The first pill shows at once: only a change fades.
  fade_.start(options_.isLoading ? 1 : 0, options_.isLoading ? 1 : 0, 0);
}

void ChartHistoryLoadingBadge::setOptions(ChartHistoryLoadingBadgeOptions options) {
  const bool switched = options.isLoading != options_.isLoading;
  if (!assign(options_, std::move(options))) return;
  label_->setSourceText(options_.label);
  if (switched) {
    const double target = options_.isLoading ? 1 : 0;
    // A switch back midway takes as long as the way it came.
    const double span = std::fabs(target - fade_.value());
    fade_.animateTo(target, std::llround(kFadeMs * span));
  } else {
    place();
  }
}

double ChartHistoryLoadingBadge::opacity() const {
  const double progress = std::clamp(fade_.value(), 0.0, 1.0);
  if (progress <= 0 || progress >= 1) return progress;
  return (options_.isLoading ? easeOut_ : easeIn_).valueForProgress(progress);
}

bool ChartHistoryLoadingBadge::pillShown() const { return options_.isLoading || fade_.value() > 0; }

QSize ChartHistoryLoadingBadge::pillSize() const {
  const QSize text = label_->sizeHint();
  const int height = std::max(kRing, text.height()) + 2 * kPadY;
  return {kPadX + kRing + kGap + text.width() + kPadX, height};
}

QSize ChartHistoryLoadingBadge::sizeHint() const { return pillShown() ? pillSize() : QSize(0, 0); }

void ChartHistoryLoadingBadge::place() {
  const QSize pill = pillSize();
  const bool shown = pillShown();
  ring_->setVisible(shown);
  label_->setVisible(shown);
  if (shown) {
    ring_->move(kPadX, (pill.height() - kRing) / 2);
    const QSize text = label_->sizeHint();
    label_->setGeometry(kPadX + kRing + kGap, (pill.height() - text.height()) / 2, text.width(), text.height());
  }
  const QSize size = shown ? pill : QSize(0, 0);
  if (size != this->size() || minimumSize() != size) {
    setFixedSize(size);
    updateGeometry();
  }
}

void ChartHistoryLoadingBadge::frame() {
  effect_->setOpacity(opacity());
  place();
  update();
}

void ChartHistoryLoadingBadge::paintEvent(QPaintEvent*) {
  if (!pillShown()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const KitColor accent = KitColorRole::accent;
  painter.setPen(QPen(color(accent), 1));
  painter.setBrush(color(accent.withOpacity(0.4)));
  painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

}  // namespace kw
