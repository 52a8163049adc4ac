#include "kit/widgets/loaders/loading_bar.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace kw {

// Draws the strip over the bar's siblings; a widget cannot paint outside
// its own box, and the bar's box has no height.
class LoadingBar::Strip : public QWidget {
 public:
  Strip(LoadingBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (bar_ == nullptr) return;
    const LoadingBarOptions& o = bar_->options();
    const double segment = kitExtent(o.segmentWidth);
    const double h = kitExtent(o.height);
    if (segment <= 0 || h <= 0) return;
    QPainter painter(this);
    const QColor full = o.color.value_or(KitColor(KitColorRole::accent)).resolve();
    QColor clear = full;
    clear.setAlpha(0);
    const double left = bar_->segmentLeft();
    QLinearGradient gradient(left, 0, left + segment, 0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(0.5, full);
    gradient.setColorAt(1, clear);
    painter.fillRect(QRectF(left, 0, segment, h), gradient);
  }

 private:
  QPointer<LoadingBar> bar_;
};

LoadingBar::LoadingBar(LoadingBarOptions options, QWidget* parent)
    : KitWidget(parent), options_(std::move(options)), sweep_(this, [this] {
        if (strip_ != nullptr) strip_->update();
      }) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  resize(0, 0);  // a box of no height (and, out of a layout, no width)
  // The sweep's length is fixed when the bar is made; a duration that is
  // not above 0 sweeps at the usual pace.
  sweep_.startEndless(options_.durationMs > 0 ? options_.durationMs : 2000);
  adoptParent();
}

LoadingBar::~LoadingBar() { delete strip_.data(); }

void LoadingBar::setOptions(LoadingBarOptions options) {
  if (!assign(options_, std::move(options))) return;
  placeStrip();
  if (strip_ != nullptr) strip_->update();
}

QRectF LoadingBar::stripGeometry() const {
  const double boxWidth = width();
  const double w = boxWidth > 0 ? boxWidth : window()->width();
  return {QPointF(pos()), QSizeF(kitExtent(w), kitExtent(options_.height))};
}

double LoadingBar::segmentLeft() const {
  const double segment = kitExtent(options_.segmentWidth);
  return -segment + sweep_.value() * (stripGeometry().width() + segment);
}

void LoadingBar::adoptParent() {
  QWidget* host = parentWidget();
  if (strip_ != nullptr && strip_->parentWidget() != host) delete strip_.data();
  if (host != nullptr && strip_ == nullptr) strip_ = new Strip(this, host);
  if (watchedWindow_ != nullptr) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = window() != this ? window() : nullptr;
  if (watchedWindow_ != nullptr) watchedWindow_->installEventFilter(this);
  placeStrip();
}

void LoadingBar::placeStrip() {
  if (strip_ == nullptr) return;
  strip_->setGeometry(stripGeometry().toAlignedRect());
  strip_->setVisible(isVisible());
  strip_->raise();
}

bool LoadingBar::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      adoptParent();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      placeStrip();
      break;
    default:
      break;
  }
  return KitWidget::event(event);
}

bool LoadingBar::eventFilter(QObject* watched, QEvent* event) {
  // A bar with no width of its own follows the window's.
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) placeStrip();
  return KitWidget::eventFilter(watched, event);
}

}  // namespace kw
