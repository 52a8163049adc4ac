#include "kit/widgets/buttons/app_checkbox.h"

#include "common/i18n/translation.h"
#include "kit/style/kit_font.h"
#include "kit/widgets/kit_color_mix.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kw {
namespace {

QMarginsF safeMargins(const QMarginsF& m) {
  return {kitExtent(m.left()), kitExtent(m.top()), kitExtent(m.right()), kitExtent(m.bottom())};
}

}  // namespace

AppCheckbox::AppCheckbox(AppCheckboxOptions options, QWidget* parent) : KitWidget(parent), options_(std::move(options)) {
  fade_.start(options_.value ? 1 : 0, options_.value ? 1 : 0, 0);
  syncReaction();
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AppCheckbox::setOptions(AppCheckboxOptions options) {
  const AppCheckboxOptions previous = options_;
  options_ = std::move(options);  // the latest closure even when the look is unchanged
  if (previous == options_) return;
  syncReaction();
  if (previous.value != options_.value) {
    fade_.animateTo(options_.value ? 1 : 0, kFadeMs, QEasingCurve(QEasingCurve::OutQuad));
  }
  relayout();
}

void AppCheckbox::syncReaction() {
  setFocusPolicy(options_.enabled ? Qt::StrongFocus : Qt::NoFocus);
  setCursor(options_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString AppCheckbox::shownLabel() const { return showsLabel() ? kw::tr(options_.label) : QString(); }

QRectF AppCheckbox::boxRect() const {
  const QMarginsF pad = safeMargins(options_.padding);
  const double edge = boxEdge();
  const double rowHeight = height() - pad.top() - pad.bottom();
  return {pad.left(), pad.top() + std::max(0.0, rowHeight - edge) / 2, edge, edge};
}

QSize AppCheckbox::sizeHint() const {
  const QMarginsF pad = safeMargins(options_.padding);
  double w = boxEdge();
  double h = boxEdge();
  if (showsLabel()) {
    const QFontMetricsF metrics(kitFont(kitExtent(options_.labelStyle.size), options_.labelStyle.weight));
    w += kitExtent(options_.gap) + metrics.horizontalAdvance(shownLabel());
    h = std::max(h, metrics.height());
  }
  return {kitPixels(w + pad.left() + pad.right()), kitPixels(h + pad.top() + pad.bottom())};
}

int AppCheckbox::resizeGetHeight(int) const { return sizeHint().height(); }

void AppCheckbox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(options_.enabled ? 1.0 : kDisabledOpacity);
  const double t = std::max(0.0, std::min(checkedShare(), 1.0));
  const QRectF box = boxRect();
  const double radius = std::min(kitExtent(options_.boxRadius), box.width() / 2);
  const QColor accent = KitColor(KitColorRole::accent).resolve();
  painter.setPen(QPen(kitColorMix(KitColor(KitColorRole::track).resolve(), accent, t), 1));
  painter.setBrush(kitColorMix(KitColor(KitColorRole::inputFill).resolve(), accent, t));
  painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius - 0.5), std::max(0.0, radius - 0.5));

  if (t > 0) {
    // The check mark, kCheckShare of the box high, centred in it.
    const double mark = box.width() * kCheckShare;
    const QRectF m(box.center().x() - mark / 2, box.center().y() - mark / 2, mark, mark);
    QPainterPath check;
    check.moveTo(m.left() + mark * 0.12, m.top() + mark * 0.54);
    check.lineTo(m.left() + mark * 0.38, m.top() + mark * 0.78);
    check.lineTo(m.left() + mark * 0.88, m.top() + mark * 0.24);
    QColor white = KitColor(KitColorRole::strongText).resolve();
    white.setAlphaF(static_cast<float>(white.alphaF() * t));
    painter.setPen(QPen(white, std::max(1.0, mark * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
  }

  if (showsLabel()) {
    const double left = box.right() + kitExtent(options_.gap);
    const QRectF textBox(left, 0, std::max(0.0, width() - kitExtent(options_.padding.right()) - left), height());
    painter.setFont(kitFont(kitExtent(options_.labelStyle.size), options_.labelStyle.weight));
    painter.setPen(KitColor(options_.labelStyle.color).resolve());
    const QString shown = painter.fontMetrics().elidedText(shownLabel(), Qt::ElideRight,
                                                           static_cast<int>(std::floor(textBox.width())));
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
}

void AppCheckbox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
}

void AppCheckbox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  if (std::exchange(pressed_, false) && rect().contains(event->position().toPoint())) tap();
}

void AppCheckbox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) return tap();
  QWidget::keyPressEvent(event);
}

void AppCheckbox::tap() {
  if (!options_.enabled) return;
  const KitAction<bool> changed = options_.onChanged;  // the owner may hand new options from inside it
  changed(!options_.value);
}

}  // namespace kw
