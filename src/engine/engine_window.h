#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

class QWidget;

namespace kw {

class EngineView;
class UiEngine;

// What kind of native window hosts a view: an ordinary top-level window or
// a dialog (Qt::Dialog).
enum class EngineWindowKind { regular, dialog };

// Size limits of a window's content in logical pixels. A zero width or
// height sets no lower limit on that axis; without a maximum the window may
// grow freely.
struct WindowSizeConstraints {
  QSizeF minSize;
  std::optional<QSizeF> maxSize;
  bool operator==(const WindowSizeConstraints&) const = default;
};

// What the application asks of a new native window.
struct EngineWindowRequest {
  EngineWindowKind kind = EngineWindowKind::regular;
  QSizeF preferredSize;
  std::optional<WindowSizeConstraints> constraints;
  QString title;
};

// The standard native window of a view: a top-level widget (Qt::Dialog for
// the dialog kind) whose only content is a new engine view. It is not shown;
// UiEngine::requestWindow applies the request's title, constraints and size
// first, so that the first show already has the final size.
EngineView* createEngineWindow(UiEngine& engine, const EngineWindowRequest& request);

// Applies a request's title, constraints and preferred size to a top-level
// window.
void applyEngineWindowRequest(QWidget* window, const EngineWindowRequest& request);

}  // namespace kw
