#pragma once

#include "engine/ui_engine.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

namespace kw {

class MainWindow;

// The application's top-level windows in their list order: the order in
// which their native windows were created, then those never shown.
QList<QWidget*> applicationWindows();

// The engine view a top-level window shows as its content, or null when the
// window is not an engine window (dialogs, message boxes, other panels).
EngineView* engineViewOf(QWidget* window);

// The first engine window of the window list that shows that view.
QWidget* windowForViewId(qint64 viewId);

// The view ids of every engine window in the window list.
QSet<qint64> currentEngineViewIds();

// The window whose screen new and centred windows use: the active window,
// then the main window, then the window list, each only when it is an
// engine window with a view id other than the excluded one; else the main
// window itself.
QWidget* resolveReferenceWindow(MainWindow& mainWindow, std::optional<qint64> excludedViewId = std::nullopt);

}  // namespace kw
