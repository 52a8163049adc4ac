#pragma once

#include "engine/engine_window.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace kw {

class EngineView;
class UiEngine;

// Told about one native window by its controller.
class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  // The user (or the runner on the user's behalf) asked to close the window.
  // The window stays open: closing is the owner's decision.
  virtual void onWindowCloseRequested() {}
  // The native window is gone.
  virtual void onWindowDestroyed() {}
};

// Owns one native window that shows one new engine view: created with a
// preferred size, optional constraints and a title through the engine's
// window factory, and able to activate, destroy, retitle and resize it.
// The window is shown when the controller has been created.
class WindowController : public QObject {
  Q_OBJECT
 public:
  ~WindowController() override;

  EngineWindowKind kind() const { return kind_; }
  qint64 viewId() const { return viewId_; }
  EngineView* view() const;
  QWidget* window() const { return window_.data(); }
  bool isDestroyed() const { return !window_; }

  // The window's content size in logical pixels (empty once destroyed).
  QSizeF contentSize() const;

  void activate();
  void setTitle(const QString& title);
  void setSize(const QSizeF& size);
  void setConstraints(const std::optional<WindowSizeConstraints>& constraints);

  // Asks for the window's destruction. It happens on a later turn of the
  // event loop; the delegate hears of it on the turn after.
  void destroy();
  // Hides and destroys the window at once (the delegate hears of it on the
  // next turn).
  void destroyNow();

  // The event a destroy request is delivered as (posted to the controller).
  static QEvent::Type destroyRequestEventType();

 protected:
  WindowController(UiEngine& engine, EngineWindowKind kind, const QSizeF& preferredSize,
                   std::optional<WindowSizeConstraints> constraints, const QString& title,
                   std::unique_ptr<WindowDelegate> delegate);

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void windowGone();

  EngineWindowKind kind_;
  std::unique_ptr<WindowDelegate> delegate_;
  QPointer<QWidget> window_;
  qint64 viewId_ = -1;
  bool destroying_ = false;
  bool reportedDestroyed_ = false;
};

// A regular top-level window.
class RegularWindowController final : public WindowController {
  Q_OBJECT
 public:
  // Throws kw::Error when the engine cannot create a window.
  RegularWindowController(UiEngine& engine, const QSizeF& preferredSize,
                          std::optional<WindowSizeConstraints> constraints, const QString& title,
                          std::unique_ptr<WindowDelegate> delegate);
};

// A dialog window without a toolkit parent.
class DialogWindowController final : public WindowController {
  Q_OBJECT
 public:
  // Throws kw::Error when the engine cannot create a window.
  DialogWindowController(UiEngine& engine, const QSizeF& preferredSize,
                         std::optional<WindowSizeConstraints> constraints, const QString& title,
                         std::unique_ptr<WindowDelegate> delegate);
};

}  // namespace kw
