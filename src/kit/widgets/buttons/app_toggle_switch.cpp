#include "kit/widgets/buttons/app_toggle_switch.h"

#include "kit/style/kit_color.h"
#include "kit/widgets/kit_color_mix.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kw {
namespace {

// The toolkit's switch at full size: a 33 x 14 track and a thumb of
// radius 10 that travels over the track's straight part.
constexpr double kTrackWidth = 33;
constexpr double kTrackHeight = 14;
constexpr double kThumbRadius = 10;

}  // namespace

AppToggleSwitch::AppToggleSwitch(AppToggleSwitchOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)) {
  slide_.start(options_.value ? 1 : 0, options_.value ? 1 : 0, 0);
  setFixedSize(kFullSize);
  syncReaction();
}

void AppToggleSwitch::syncReaction() {
  setFocusPolicy(options_.onChanged ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(options_.onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AppToggleSwitch::setOptions(AppToggleSwitchOptions options) {
  const AppToggleSwitchOptions previous = options_;
  options_ = std::move(options);  // the latest closure even when the look is unchanged
  if (previous == options_) return;
  syncReaction();
  if (previous.value != options_.value) slide_.animateTo(options_.value ? 1 : 0, kSlideMs, QEasingCurve(QEasingCurve::OutCubic));
  update();
}

QRectF AppToggleSwitch::switchRect() const {
  const QSizeF half = QSizeF(kFullSize) * kScale;
  const Qt::Alignment a = options_.alignment;
  const double roomX = width() - half.width();
  const double roomY = height() - half.height();
  const double x = a & Qt::AlignRight ? roomX : a & Qt::AlignHCenter ? roomX / 2 : 0;
  const double y = a & Qt::AlignBottom ? roomY : a & Qt::AlignTop ? 0 : roomY / 2;
  return {QPointF(x, y), half};
}

void AppToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = switchRect();
  painter.translate(box.topLeft());
  painter.scale(kScale, kScale);
  const double t = std::max(0.0, std::min(position(), 1.0));
  const QRectF track((kFullSize.width() - kTrackWidth) / 2, (kFullSize.height() - kTrackHeight) / 2, kTrackWidth,
                     kTrackHeight);
  painter.setPen(Qt::NoPen);
  // The off track in the inactive-track grey: in the raised colour it would
  // vanish on the raised rows that hold most switches, leaving a lone dot.
  painter.setBrush(kitColorMix(KitColor(KitColorRole::track).resolve(), KitColor(KitColorRole::accent).withOpacity(0.4).resolve(), t));
  painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
  const double travel = kTrackWidth - kTrackHeight;
  const QPointF centre(track.left() + kTrackHeight / 2 + travel * t, track.center().y());
  painter.setBrush(kitColorMix(KitColor(KitColorRole::secondaryText).resolve(), KitColor(KitColorRole::accent).resolve(), t));
  painter.drawEllipse(centre, kThumbRadius, kThumbRadius);
}

void AppToggleSwitch::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = switchRect().contains(event->position());
}

void AppToggleSwitch::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  if (std::exchange(pressed_, false) && switchRect().contains(event->position())) toggle();
}

void AppToggleSwitch::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && options_.onChanged) return toggle();
  QWidget::keyPressEvent(event);
}

void AppToggleSwitch::toggle() {
  const KitAction<bool> changed = options_.onChanged;  // the owner may hand new options from inside it
  changed(!options_.value);
}

}  // namespace kw
