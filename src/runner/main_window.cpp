#include "runner/main_window.h"

#include "foundation/scheduler.h"
#include "runner/shared_engine.h"
#include "runner/window_chrome.h"
#include "runner/window_control_channel.h"
#include "runner/window_placement.h"

#include <QCloseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace kw {
namespace {

void bringForward(QWidget* window) {
  window->raise();
  window->activateWindow();
}

}  // namespace

MainWindow::MainWindow() {
  setObjectName(QStringLiteral("MainWindow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

MainWindow::MainWindow(UiEngine& engine) : MainWindow() { engine_ = &engine; }

void MainWindow::configureMainWindow() {
  if (configured_) return;
  configured_ = true;
  // New windows take the placement and chrome announced for them.
  installWindowShowInterception();

  // Normally the first use of the shared engine, which creates it.
  if (!engine_) engine_ = &makeSharedEngine();
  view_ = engine_->createView(this);
  makeBackgroundClear(view_);
  // Attaching the content must not move or resize the window.
  const QRect frame = geometry();
  layout()->addWidget(view_);
  setGeometry(frame);

  applyDefaultWindowChrome(this);
  registerWindowControlChannel(*this, *view_);

  show();
  bringForward(this);
  ensureMainWindowKey();
}

void MainWindow::comeForward() {
  // Raising alone leaves a minimised window in the task bar.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  bringForward(this);
}

void MainWindow::applyDefaultWindowChrome(QWidget* window) {
  // The content fills the whole window: no title bar, no window buttons.
  // Set first: changing flags later would re-create the native window.
  window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
  window->setMinimumSize(800, 600);
  window->resize(1330, 748);
  if (QScreen* screen = window->screen()) {
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  // See-through until the application paints; set before the native window exists.
  window->setAttribute(Qt::WA_TranslucentBackground);
  makeBackgroundClear(window);
  window->setMouseTracking(true);
}

void MainWindow::ensureMainWindowKey() {
  // Another application may still hold the focus while we start; the window
  // manager can also refuse the first request, hence the second one.
  scheduler().post([this, guard = lifetime_.guard()] {
    if (!guard) return;
    setMouseTracking(true);
    if (!isActiveWindow()) bringForward(this);
  });
  scheduler().singleShot(50, [this, guard = lifetime_.guard()] {
    if (!guard || isActiveWindow()) return;
    setMouseTracking(true);
    bringForward(this);
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) Q_EMIT closed();
}

}  // namespace kw
