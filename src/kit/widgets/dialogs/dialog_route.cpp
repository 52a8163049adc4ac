#include "kit/widgets/dialogs/dialog_route.h"

#include "kit/widgets/dialogs/default_dialog_action_scope.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kw {

DialogRoute* DialogRoute::push(QWidget* context, QWidget* content, OverlayDialogOptions options) {
  QWidget* window = context != nullptr ? context->window() : nullptr;
  if (window == nullptr) {
    delete content;
    return nullptr;
  }
  return new DialogRoute(window, content, options);
}

DialogRoute* DialogRoute::of(const QWidget* widget) {
  for (auto* w = const_cast<QWidget*>(widget); w != nullptr; w = w->parentWidget()) {
    if (auto* route = qobject_cast<DialogRoute*>(w)) return route;
  }
  return nullptr;
}

std::vector<DialogRoute*> DialogRoute::stackOf(const QWidget* window) {
  std::vector<DialogRoute*> routes;
  if (window == nullptr) return routes;
  for (QObject* child : window->children()) {
    if (auto* route = qobject_cast<DialogRoute*>(child); route != nullptr && !route->closing_) routes.push_back(route);
  }
  return routes;
}

DialogRoute::DialogRoute(QWidget* window, QWidget* content, OverlayDialogOptions options)
    : KitWidget(window), options_(options), card_(new DefaultDialogActionScope(content, this)) {
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  card_->show();
  placeCard();
  show();
  raise();
  if (options_.animated) fade_.start(0, 1, kTransitionMs);
  // The keyboard moves into the dialog.
  if (QWidget* first = card_->nextInFocusChain(); first != nullptr && isAncestorOf(first)) first->setFocus();
}

DialogRoute::~DialogRoute() {
  // Gone with its window, or deleted by its owner: the opener still hears.
  const std::shared_ptr<Outcome> outcome = outcome_;
  if (!closing_) outcome->result.reset();
  outcome->done.complete();
}

double DialogRoute::opacity() const {
  if (!options_.animated) return closing_ ? 0 : 1;
  return kitClamp(fade_.value(), 0, 1);
}

void DialogRoute::close(std::any result) {
  if (closing_) return;
  closing_ = true;
  outcome_->result = std::move(result);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A hidden route gets no frames: it finishes at once, as does one with no transition.
  if (!options_.animated || !isVisible()) {
    finish();
    return;
  }
  fade_.animateTo(0, kTransitionMs);
}

void DialogRoute::frame() {
  update();
  if (closing_ && !fade_.isRunning()) finish();
}

void DialogRoute::finish() {
  hide();
  // Deleted on the next turn: finish() may run inside one of its own frames or handlers.
  deleteLater();
  const std::shared_ptr<Outcome> outcome = outcome_;
  outcome->done.complete();
}

void DialogRoute::setOffset(QPointF offset) {
  if (!std::isfinite(offset.x()) || !std::isfinite(offset.y())) return;
  offset_ = offset;
  placeCard();
}

void DialogRoute::placeCard() {
  const QSize wanted = card_->sizeHint().boundedTo(size());
  const double left = (width() - wanted.width()) / 2;
  const double top = (height() - wanted.height()) / 2;
  // A dragged card never leaves the window: a strip of its title bar stays
  // where the pointer can take it back. (Bounds cross in a tiny window; the lower wins.)
  const double x = kitClamp(left + offset_.x(), kKeptInside - wanted.width(), width() - kKeptInside);
  const double y = kitClamp(top + offset_.y(), 0, height() - kKeptInside);
  offset_ = QPointF(x - left, y - top);
  card_->setGeometry(QRect(QPoint(qRound(x), qRound(y)), wanted));
}

void DialogRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), KitColor(KitColorRole::shadow).withOpacity(0.5 * opacity()).resolve());
}

void DialogRoute::mousePressEvent(QMouseEvent* event) {
  // The barrier takes every press beside the card; it closes the dialog only when allowed.
  event->accept();
  if (options_.barrierDismissible && !card_->geometry().contains(event->position().toPoint())) close();
}

void DialogRoute::resizeEvent(QResizeEvent*) { placeCard(); }

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return KitWidget::eventFilter(watched, event);
}

bool DialogRoute::focusNextPrevChild(bool next) {
  std::vector<QWidget*> ring;
  for (QWidget* w = card_->nextInFocusChain(); w != nullptr && w != card_; w = w->nextInFocusChain()) {
    if (!isAncestorOf(w)) break;
    if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisibleTo(this) && w->isEnabled()) ring.push_back(w);
  }
  if (ring.empty()) return true;
  const auto at = std::find(ring.begin(), ring.end(), focusWidget());
  const size_t n = ring.size();
  size_t index = at == ring.end() ? (next ? n - 1 : 0) : static_cast<size_t>(at - ring.begin());
  index = next ? (index + 1) % n : (index + n - 1) % n;
  ring[index]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

}  // namespace kw
