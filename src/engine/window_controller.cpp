#include "engine/window_controller.h"

#include "engine/ui_engine.h"
#include "foundation/errors.h"

#include <QCoreApplication>

namespace kw {
namespace {

const QEvent::Type kDestroyRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

int logicalPixels(double value) { return value > 0 ? qRound(value) : 0; }

}  // namespace

QEvent::Type WindowController::destroyRequestEventType() { return kDestroyRequest; }

WindowController::WindowController(UiEngine& engine, EngineWindowKind kind, const QSizeF& preferredSize,
                                   std::optional<WindowSizeConstraints> constraints, const QString& title,
                                   std::unique_ptr<WindowDelegate> delegate)
    : kind_(kind), delegate_(std::move(delegate)) {
  EngineView* view = engine.requestWindow(EngineWindowRequest{kind, preferredSize, std::move(constraints), title});
  if (!view) throw Error(QStringLiteral("The engine could not create a native window"));
  viewId_ = view->viewId();
  window_ = view->window();
  window_->installEventFilter(this);
  // Reported on the next turn: a widget announces its destruction before its
  // children (the view among them) are gone, and nobody should build into a
  // half-destroyed window.
  connect(window_.data(), &QObject::destroyed, this, &WindowController::windowGone, Qt::QueuedConnection);
}

WindowController::~WindowController() {
  // The owner lets go of a live window: it goes with its controller.
  if (window_) {
    window_->removeEventFilter(this);
    disconnect(window_.data(), nullptr, this, nullptr);
    delete window_.data();
  }
}

EngineView* WindowController::view() const {
  return window_ ? window_->findChild<EngineView*>() : nullptr;
}

QSizeF WindowController::contentSize() const { return window_ ? QSizeF(window_->size()) : QSizeF(); }

void WindowController::activate() {
  if (!window_) return;
  if (!window_->isVisible()) window_->show();
  window_->raise();
  window_->activateWindow();
}

void WindowController::setTitle(const QString& title) {
  if (window_) window_->setWindowTitle(title);
}

void WindowController::setSize(const QSizeF& size) {
  if (window_) window_->resize(logicalPixels(size.width()), logicalPixels(size.height()));
}

void WindowController::setConstraints(const std::optional<WindowSizeConstraints>& constraints) {
  if (!window_) return;
  EngineWindowRequest request;
  request.constraints = constraints;
  request.title = window_->windowTitle();
  applyEngineWindowRequest(window_, request);
}

void WindowController::destroy() {
  if (!window_ || destroying_) return;
  destroying_ = true;
  QCoreApplication::postEvent(this, new QEvent(kDestroyRequest));
}

void WindowController::destroyNow() {
  if (!window_) return;
  destroying_ = true;
  window_->hide();
  delete window_.data();  // reported through windowGone
}

bool WindowController::event(QEvent* e) {
  if (e->type() == kDestroyRequest) {
    destroyNow();
    return true;
  }
  return QObject::event(e);
}

bool WindowController::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_ && e->type() == QEvent::Close && !destroying_) {
    // A close from the title bar or the runner is a request for the owner.
    e->ignore();
    if (delegate_) delegate_->onWindowCloseRequested();
    return true;
  }
  return QObject::eventFilter(watched, e);
}

void WindowController::windowGone() {
  if (reportedDestroyed_) return;
  reportedDestroyed_ = true;
  window_ = nullptr;
  if (delegate_) delegate_->onWindowDestroyed();
}

RegularWindowController::RegularWindowController(UiEngine& engine, const QSizeF& preferredSize,
                                                 std::optional<WindowSizeConstraints> constraints,
                                                 const QString& title, std::unique_ptr<WindowDelegate> delegate)
    : WindowController(engine, EngineWindowKind::regular, preferredSize, std::move(constraints), title,
                       std::move(delegate)) {}

DialogWindowController::DialogWindowController(UiEngine& engine, const QSizeF& preferredSize,
                                               std::optional<WindowSizeConstraints> constraints,
                                               const QString& title, std::unique_ptr<WindowDelegate> delegate)
    : WindowController(engine, EngineWindowKind::dialog, preferredSize, std::move(constraints), title,
                       std::move(delegate)) {}

}  // namespace kw
