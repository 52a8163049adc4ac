/*
 * Keeps announcements for the next engine window in two slots and spends them when such a window
 * is shown. The prepare functions fill a slot with the wanted look or place, the view ids that
 * exist at that moment and the time. An event filter on the application then hands each window
 * being shown to the two apply functions, which drop an expired slot, pass over windows that are
 * not new, and otherwise empty the slot before acting. The slots are plain statics without a lock,
 * so all of this belongs on the GUI thread.
 */
#include "runner/window_placement.h"

#include "foundation/scheduler.h"
#include "runner/engine_windows.h"
#include "runner/main_window.h"
#include "runner/window_chrome.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kw {
namespace {

std::optional<PendingSpawnContext>& spawnSlot() {
  static std::optional<PendingSpawnContext> slot;
  return slot;
}

std::optional<PendingChromeContext>& chromeSlot() {
  static std::optional<PendingChromeContext> slot;
  return slot;
}

// The comparison is strict: a context exactly 2000 ms old still counts.
bool hasExpired(qint64 createdAtMs) { return clock().nowMs() - createdAtMs > kPendingWindowContextLifetimeMs; }

// The engine view a new window shows, or none when the window is not one of
// ours or existed when the context was made.
bool isNewEngineWindow(QWidget* window, const QSet<qint64>& existingViewIds) {
  EngineView* view = engineViewOf(window);
  return view && !existingViewIds.contains(view->viewId());
}

// QRectF gives the true middle. For a frame 1920 wide at 0 that is 960, where QRect::center()
// would give 959.
QPointF middleOf(const QRect& frame) { return QRectF(frame).center(); }

// As a filter on the application object it sees the events of every object on the GUI thread, so
// the cheap type test comes first. It only observes: returning false lets the Show event go on to
// its widget.
class WindowShowInterception final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Show reaches a window before its native window is mapped, so chrome
    // and placement are in place when it first appears.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      // Child widgets receive Show as well; only top-level windows may use up a pending context.
      if (widget->isWindow()) {
        if (EngineView* view = engineViewOf(widget)) makeBackgroundClear(view);
        // Chrome goes first so that placement measures the window as the chrome call left it.
        applyPendingChrome(widget);
        applyPendingSpawnPlacement(widget);
      }
    }
    return false;
  }
};

}  // namespace

QRect visibleFrameOf(QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) return screen->availableGeometry();
  return frameOf(window);
}

void preparePendingSpawnOnCurrentScreen(MainWindow& mainWindow) {
  QWidget* reference = resolveReferenceWindow(mainWindow);
  // The snapshot of view ids is what later tells the announced window from those already open,
  // should one of them be shown again first.
  spawnSlot() = PendingSpawnContext{visibleFrameOf(reference), std::nullopt, currentEngineViewIds(),
                                    clock().nowMs()};
}

void preparePendingSpawnOnParent(MainWindow& mainWindow, qint64 parentViewId) {
  QWidget* parent = windowForViewId(parentViewId);
  if (!parent) {
    preparePendingSpawnOnCurrentScreen(mainWindow);
    return;
  }
  const QPointF center = middleOf(frameOf(parent));
  spawnSlot() = PendingSpawnContext{visibleFrameOf(parent), center, currentEngineViewIds(),
                                    clock().nowMs()};
}

void preparePendingChrome(const WindowChrome& chrome) {
  chromeSlot() = PendingChromeContext{chrome, currentEngineViewIds(), clock().nowMs()};
}

const std::optional<PendingSpawnContext>& pendingSpawnContext() { return spawnSlot(); }
const std::optional<PendingChromeContext>& pendingChromeContext() { return chromeSlot(); }

void clearPendingWindowContexts() {
  spawnSlot().reset();
  chromeSlot().reset();
}

void installWindowShowInterception() {
  static bool installed = false;
  // Without an application the flag stays unset, so a call made too early does not prevent a later
  // one from installing the filter.
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  auto* app = QCoreApplication::instance();
  app->installEventFilter(new WindowShowInterception(app));
}

void applyPendingChrome(QWidget* window) {
  auto& slot = chromeSlot();
  if (!slot) return;
  // Expiry is tested before the window is looked at, so any window shown clears a stale context. A
  // fresh one stays in the slot when the window does not match.
  if (hasExpired(slot->createdAtMs)) {
    slot.reset();
    return;
  }
  if (!isNewEngineWindow(window, slot->existingViewIds)) return;
  // Taken out of the slot first: the chrome may show the window again.
  const WindowChrome chrome = slot->chrome;
  slot.reset();
  applyWindowChrome(window, chrome);
}

void applyPendingSpawnPlacement(QWidget* window) {
  auto& slot = spawnSlot();
  if (!slot) return;
  if (hasExpired(slot->createdAtMs)) {
    slot.reset();
    return;
  }
  if (!isNewEngineWindow(window, slot->existingViewIds)) return;
  // Area and centre are copied out because the reset destroys the context they come from.
  const QRect area = slot->visibleFrame;
  const QPointF center = slot->preferredCenter.value_or(middleOf(area));
  slot.reset();
  placeWindowInArea(window, area, center);
}

QSize decorationAround(QSize content, QSize frame) {
  // Content 800 x 600 in a frame of 810 x 640 gives 10 x 40. In a frame of 1 x 1 the difference is
  // -799 x -599, which is raised to 0 x 0.
  return (frame - content).expandedTo(QSize(0, 0));
}

QRect frameOf(QWidget* window) {
  if (!window) return QRect();
  const QRect frame = window->frameGeometry();
  return QRect(frame.topLeft(), window->size() + decorationAround(window->size(), frame.size()));
}

QPoint frameTopLeftInArea(QSize frame, const QRect& area, QPointF center) {
  double x = center.x() - frame.width() * 0.5;
  double y = center.y() - frame.height() * 0.5;
  x = std::min(std::max(x, double(area.left())), double(area.left() + area.width() - frame.width()));
  y = std::min(std::max(y, double(area.top())), double(area.top() + area.height() - frame.height()));
  // Half of an odd frame size leaves a fraction, so the corner is rounded to the nearest pixel.
  return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

void placeWindowInArea(QWidget* window, const QRect& area, QPointF center) {
  if (!window) return;
  // Sizes are of the frame; the window manager's decoration (none on the
  // frameless windows) is kept out of the content size.
  const QSize decoration = frameOf(window).size() - window->size();
  const QSize frame = window->size() + decoration;
  // Width and height are limited separately. Content of 2000 x 900 with a decoration of 10 x 40
  // makes a frame of 2010 x 940; an area of 1920 x 1080 cuts that to 1920 x 940, so the content
  // becomes 1910 x 900.
  const QSize fitted = frame.boundedTo(area.size());
  if (fitted != frame) window->resize(fitted - decoration);
  // A minimum size may have kept the window larger than asked.
  window->move(frameTopLeftInArea(window->size() + decoration, area, center));
}

}  // namespace kw
