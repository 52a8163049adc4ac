#include "kit/widgets/app_tooltip.h"

#include "common/i18n/translation.h"
#include "jov_view_chart/widget/top_overlay_host.h"
#include "kit/style/kit_font.h"
#include "kit/style/kit_styles.h"
#include "kit/widgets/text_widget.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace kw {
namespace detail {

AppTooltipBox::AppTooltipBox(QString message, bool selectable, double maxWidth, QWidget* parent)
    : KitWidget(parent), message_(std::move(message)), maxWidth_(maxWidth) {
  setObjectName(QStringLiteral("appTooltipBox"));
  if (selectable) {
    label_ = new QLabel(this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  } else {
    // The usual box only informs: the pointer goes through to what is under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    text_ = new TextWidget(TextWidgetOptions{.text = message_, .style = st::tooltip.text}, this);
  }
  applyLook();
}

QString AppTooltipBox::shownText() const { return label_ ? label_->text() : text_->text(); }

void AppTooltipBox::applyLook() {
  if (!label_) return;
  label_->setFont(kitFont(st::tooltip.text.size, st::tooltip.text.weight));
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, color(st::tooltip.text.color));
  palette.setColor(QPalette::Highlight, color(KitColorRole::accent));
  palette.setColor(QPalette::HighlightedText, color(KitColorRole::strongText));
  label_->setPalette(palette);
  label_->setText(kw::tr(message_));
}

void AppTooltipBox::kitChanged(KitChange change) {
  applyLook();
  if (change == KitChange::locale) fit();
}

bool AppTooltipBox::event(QEvent* event) {
  // The text was measured again (a new language): the box follows.
  if (event->type() == QEvent::LayoutRequest) fit();
  return KitWidget::event(event);
}

void AppTooltipBox::fit() {
  const QMarginsF pad = st::tooltip.padding;
  const double room = std::max(0.0, kitExtent(maxWidth_) - pad.left() - pad.right());
  int contentWidth = 0;
  int contentHeight = 0;
  if (text_) {
    contentWidth = std::min(text_->sizeHint().width(), qFloor(room));
    contentHeight = text_->resizeGetHeight(contentWidth);
  } else {
    const QFontMetricsF metrics(label_->font());
    double widest = 0;
    for (const QString& line : label_->text().split(QLatin1Char('\n'))) {
      widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    contentWidth = std::min(qCeil(widest), qFloor(room));
    contentHeight = label_->heightForWidth(contentWidth);
    if (contentHeight < 0) contentHeight = label_->sizeHint().height();
  }
  resize(contentWidth + qCeil(pad.left() + pad.right()), contentHeight + qCeil(pad.top() + pad.bottom()));
}

void AppTooltipBox::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  const QMarginsF pad = st::tooltip.padding;
  const QRect inner = rect().marginsRemoved(pad.toMargins());
  if (text_) text_->setGeometry(inner);
  if (label_) label_->setGeometry(inner);
}

void AppTooltipBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(color(st::tooltip.border), 1));
  painter.setBrush(color(st::tooltip.fill));
  painter.drawRoundedRect(box, st::tooltip.radius, st::tooltip.radius);
}

}  // namespace detail

AppTooltip* AppTooltip::attach(QWidget* child, AppTooltipOptions options) {
  if (!child) return nullptr;
  if (AppTooltip* existing = of(child)) {
    existing->setOptions(std::move(options));
    return existing;
  }
  return new AppTooltip(child, std::move(options));
}

AppTooltip* AppTooltip::of(const QWidget* child) {
  return child ? child->findChild<AppTooltip*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void AppTooltip::detach(QWidget* child) { delete of(child); }

AppTooltip::AppTooltip(QWidget* child, AppTooltipOptions options)
    : QObject(child), child_(child), options_(std::move(options)) {
  child->installEventFilter(this);
}

AppTooltip::~AppTooltip() {
  cancelAll();
  removeBox();
  if (child_) child_->removeEventFilter(this);
}

void AppTooltip::setOptions(AppTooltipOptions options) {
  if (options == options_) return;
  const bool newBox = options.message != options_.message || options.selectable != options_.selectable ||
                      options.maxWidth != options_.maxWidth;
  options_ = std::move(options);
  if (newBox && box_) {
    removeBox();
    if (hoverTarget_) showTooltip();
  } else if (box_) {
    placeBox();
  }
}

QString AppTooltip::shownMessage() const { return kw::tr(options_.message); }

bool AppTooltip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == child_) {
    switch (event->type()) {
      case QEvent::Enter:
        hoverTarget_ = true;
        scheduleShow();
        break;
      case QEvent::Leave:
        hoverTarget_ = false;
        showTimer_.cancel();  // a box that has not shown yet never will
        if (options_.selectable) {
          scheduleHideIfNeeded();
        } else {
          removeBox();
        }
        break;
      case QEvent::MouseButtonPress:
        if (!options_.selectable) {
          showTimer_.cancel();
          removeBox();
        }
        break;
      case QEvent::Hide:
        hoverTarget_ = false;
        cancelAll();
        removeBox();
        break;
      case QEvent::Move:
      case QEvent::Resize: placeBox(); break;
      case QEvent::ToolTip: return true;  // this is the child's one tooltip
      default: break;
    }
    return false;
  }
  if (box_ && watched == box_.data()) {
    if (event->type() == QEvent::Resize) placeBox();  // its text was measured again
    if (event->type() == QEvent::Enter) hoverOverlay_ = true;
    if (event->type() == QEvent::Leave) {
      hoverOverlay_ = false;
      scheduleHideIfNeeded();
    }
  }
  return false;
}

void AppTooltip::scheduleShow() {
  showTimer_.cancel();
  showTimer_ = scheduler().singleShot(options_.waitDurationMs, [this, guard = lifetime_.guard()] {
    if (guard) showTooltip();
  });
}

void AppTooltip::showTooltip() {
  if (box_ || !child_ || !child_->isVisible()) return;
  TopOverlayHost* host = TopOverlayHost::of(child_);
  const double room = host->root()->width() - 2.0 * kWindowMargin;
  const double maxWidth = options_.selectable ? std::min(options_.maxWidth, room) : room;
  auto* box = new detail::AppTooltipBox(options_.message, options_.selectable, maxWidth);
  box->fit();
  box_ = box;
  box->installEventFilter(this);
  host->add(box);
  placeBox();
  autoHideTimer_.cancel();
  autoHideTimer_ = scheduler().singleShot(options_.showDurationMs, [this, guard = lifetime_.guard()] {
    if (!guard) return;
    // A selectable box under the pointer stays until the pointer leaves.
    if (!options_.selectable || (!hoverTarget_ && !hoverOverlay_)) removeBox();
  });
}

void AppTooltip::scheduleHideIfNeeded() {
  if (hoverTarget_ || hoverOverlay_) return;
  hideTimer_.cancel();
  hideTimer_ = scheduler().singleShot(kHideDelayMs, [this, guard = lifetime_.guard()] {
    if (!guard || hoverTarget_ || hoverOverlay_) return;
    // The copy menu of the selectable text keeps the box until it closes.
    if (box_ && box_->findChild<QMenu*>() && box_->findChild<QMenu*>()->isVisible()) {
      scheduleHideIfNeeded();
      return;
    }
    removeBox();
  });
}

void AppTooltip::cancelAll() {
  showTimer_.cancel();
  hideTimer_.cancel();
  autoHideTimer_.cancel();
}

void AppTooltip::removeBox() {
  hideTimer_.cancel();
  autoHideTimer_.cancel();
  hoverOverlay_ = false;
  if (!box_) return;
  detail::AppTooltipBox* box = box_;
  box_ = nullptr;
  box->removeEventFilter(this);
  box->hide();
  box->deleteLater();
}

void AppTooltip::placeBox() {
  if (!box_ || !child_) return;
  TopOverlayHost* host = TopOverlayHost::of(child_);
  const QSizeF room = host->root()->size();
  const QSizeF size = box_->size();
  const double margin = kWindowMargin;
  QPointF at;
  if (options_.selectable) {
    at = QPointF(host->mapFromAnchor(child_, QPoint(0, child_->height()))) + QPointF(0, kSelectableGap);
  } else {
    const QPointF centre = QPointF(host->mapFromAnchor(child_, QPoint(0, 0))) +
                           QPointF(child_->width() / 2.0, child_->height() / 2.0);
    const double below = centre.y() + options_.verticalOffset;
    const double above = centre.y() - options_.verticalOffset - size.height();
    const bool fitsBelow = below + size.height() <= room.height() - margin;
    const bool fitsAbove = above >= margin;
    const bool placeBelow = options_.preferBelow ? (fitsBelow || !fitsAbove) : !(fitsAbove || !fitsBelow);
    at = QPointF(centre.x() - size.width() / 2, placeBelow ? below : above);
  }
  at.setX(kitClamp(at.x(), margin, room.width() - margin - size.width()));
  at.setY(kitClamp(at.y(), margin, room.height() - margin - size.height()));
  box_->move(at.toPoint());
}

}  // namespace kw
