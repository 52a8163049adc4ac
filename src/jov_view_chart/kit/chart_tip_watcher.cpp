#include "jov_view_chart/kit/chart_tip_watcher.h"

#include "jov_view_chart/kit/chart_kit_colors.h"
#include "jov_view_chart/visuals/jov_visual_fonts.h"
#include "jov_view_chart/widget/top_overlay_host.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace kw {
namespace {

// The box of a tip: white 12 px text on 0xFF2B2B2B, 8 px and 2 px inside.
class TipBubble : public QWidget {
 public:
  explicit TipBubble(QString message) : message_(std::move(message)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFontMetrics metrics(JovVisualFonts::text(12, 400));
    resize(metrics.horizontalAdvance(message_) + 16 + 1, metrics.height() + 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(chart_kit::kTipBorder), 1));
    painter.setBrush(QColor::fromRgba(chart_kit::kTipFill));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setFont(JovVisualFonts::text(12, 400));
    painter.setPen(QColor::fromRgba(chart_kit::kWhite));
    painter.drawText(rect().adjusted(8, 2, -8, -2), Qt::AlignCenter, message_);
  }

 private:
  QString message_;
};

}  // namespace

ChartTipWatcher::ChartTipWatcher(QWidget* target, QString message)
    : QObject(target), target_(target), message_(std::move(message)) {
  if (target) target->installEventFilter(this);
}

ChartTipWatcher::~ChartTipWatcher() { hide(); }

void ChartTipWatcher::setMessage(const QString& message) {
  if (message == message_) return;
  message_ = message;
  if (tip_) {
    hide();
    show();
  }
}

bool ChartTipWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched != target_) return false;
  switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
      if (!tip_) restart();
      break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
      timer_.cancel();
      hide();
      break;
    default:
      break;
  }
  return false;
}

void ChartTipWatcher::restart() {
  timer_.cancel();
  const LifetimeGuard guard = lifetime_.guard();
  timer_ = scheduler().singleShot(kRestMs, [this, guard] {
    if (guard) show();
  });
}

void ChartTipWatcher::show() {
  if (!target_ || message_.isEmpty() || !target_->isVisible()) return;
  TopOverlayHost* host = TopOverlayHost::of(target_);
  QWidget* root = host->root();
  auto* tip = new TipBubble(message_);
  const QPoint topLeft = host->mapFromAnchor(target_, QPoint(0, 0));
  const QRect anchor(topLeft, target_->size());
  int x = anchor.center().x() - tip->width() / 2;
  x = std::clamp(x, 0, std::max(0, root->width() - tip->width()));
  int y = anchor.bottom() + 1 + kGap;
  if (y + tip->height() > root->height() && anchor.top() - kGap - tip->height() >= 0) {
    y = anchor.top() - kGap - tip->height();
  }
  tip->move(x, y);
  host->add(tip);
  tip_ = tip;
  const LifetimeGuard guard = lifetime_.guard();
  timer_ = scheduler().singleShot(kShowMs, [this, guard] {
    if (guard) hide();
  });
}

void ChartTipWatcher::hide() {
  if (tip_) {
    tip_->hide();
    tip_->deleteLater();
  }
  tip_ = nullptr;
}

}  // namespace kw
