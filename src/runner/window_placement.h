#pragma once

#include "runner/window_control_arguments.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QWidget>

#include <optional>

namespace kw {

class MainWindow;

// Just before it opens a window, the application announces where the next
// new engine window goes and how it looks. Each announcement waits in one
// process-wide slot (a new one replaces it) and is applied to the first
// engine window shown afterwards that did not exist when it was made; after
// two seconds the next window shown drops it unused.
//
// Clients cannot place their own windows on Wayland: there the compositor
// chooses and the placement below is a request it may ignore. On X11 (and
// under Xvfb or the offscreen platform) it is exact.
inline constexpr qint64 kPendingWindowContextLifetimeMs = 2000;

struct PendingSpawnContext {
  QRect visibleFrame;                    // the area the window is placed in
  std::optional<QPointF> preferredCenter;  // else the middle of visibleFrame
  QSet<qint64> existingViewIds;
  qint64 createdAtMs = 0;
};

struct PendingChromeContext {
  WindowChrome chrome;
  QSet<qint64> existingViewIds;
  qint64 createdAtMs = 0;
};

// The next window goes on the reference window's screen, in its middle.
void preparePendingSpawnOnCurrentScreen(MainWindow& mainWindow);
// The next window is centred on that window, inside its screen; on the
// current screen when no window shows the view.
void preparePendingSpawnOnParent(MainWindow& mainWindow, qint64 parentViewId);
void preparePendingChrome(const WindowChrome& chrome);

const std::optional<PendingSpawnContext>& pendingSpawnContext();
const std::optional<PendingChromeContext>& pendingChromeContext();
void clearPendingWindowContexts();

// Watches every top-level window of the process being shown and applies the
// pending chrome, then the pending placement, before it reaches the screen.
// Installed once per process; later calls do nothing.
void installWindowShowInterception();

// The two steps of the interception, for one window being shown.
void applyPendingChrome(QWidget* window);
void applyPendingSpawnPlacement(QWidget* window);

// The area windows are placed in on the screen of that window: the screen's
// available geometry, or the window's own frame when there is no screen.
QRect visibleFrameOf(QWidget* window);

// The window manager's decoration around a window's content, from the frame
// the window reports. A frame smaller than the content is one the manager
// has not sized yet (openbox takes a new window into a 1 x 1 frame and sizes
// the frame a moment later): it counts as no decoration, not as a window
// that small.
QSize decorationAround(QSize content, QSize frame);
// The window's frame, with its decoration counted as above.
QRect frameOf(QWidget* window);

// Where a frame of that size goes: centred on the point, then pushed inside
// the area (its top-left corner on the area's when it is larger).
QPoint frameTopLeftInArea(QSize frame, const QRect& area, QPointF center);

// Fit and centre: the window's frame is shrunk to fit the area, centred on
// the point and then pushed inside the area.
void placeWindowInArea(QWidget* window, const QRect& area, QPointF center);

}  // namespace kw
