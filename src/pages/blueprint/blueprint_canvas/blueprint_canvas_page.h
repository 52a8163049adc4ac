#pragma once

#include "foundation/observable.h"
#include "foundation/scheduler.h"
#include "pages/window/shortcuts/shortcut_bridge.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kw {

class AppShortcutHost;
class BlueprintCanvasBlank;
class BlueprintCanvasBody;
class BlueprintCanvasController;
class BlueprintCanvasTabs;
class BlueprintCanvasToolbar;
class BlueprintController;
class ContextMenuHost;
class DashFlowTicker;

// The canvas column of the editor: the toolbar shortcuts live while the
// focus is inside it; under a 6-pixel gap the tab strip, then the toolbar
// over the canvas body while tabs are open, else the blank canvas.
class BlueprintCanvasPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTopGap = 6;
  static constexpr double kMenuWidth = 200;

  explicit BlueprintCanvasPage(BlueprintCanvasController& canvas, QWidget* parent = nullptr);
  ~BlueprintCanvasPage() override;

  // The dash flow of every canvas: one for the process, made on first use
  // and never released.
  static DashFlowTicker& dashFlowTicker();

  BlueprintCanvasController& canvas() const { return *canvas_; }
  AppShortcutHost* shortcutHost() const { return shortcutHost_; }
  ContextMenuHost* menuHost() const { return menuHost_; }
  BlueprintCanvasTabs* tabs() const { return tabs_; }
  // Both made when the first tab opens.
  BlueprintCanvasBody* body() const { return body_; }
  BlueprintCanvasToolbar* toolbar() const { return toolbar_; }
  BlueprintCanvasBlank* blank() const { return blank_; }
  // The body shows (tabs are open), else the blank canvas.
  bool showsBody() const;

  // The toolbar's actions, also bound to its shortcuts.
  QCoro::Task<void> toggleToolbarBacktest();
  QCoro::Task<void> openToolbarDebugWindow();
  // The handlers of the toolbar commands, by command id.
  ShortcutBridgeHandlers::Map toolbarShortcutHandlers();

  // Saves the active blueprint; a written save shows the save notice over
  // this page's canvas. The toolbar, its save shortcut and the canvas's
  // own save key all save through here.
  QCoro::Task<void> saveActiveBlueprintFromToolbar();
  static QCoro::Task<void> saveActiveBlueprintFromToolbar(BlueprintController* editor, QPointer<QWidget> viewport);
  // One notice for the whole application: showing one replaces the one
  // shown, and it goes by itself after two seconds. Nothing shows while the
  // viewport is not laid out.
  static void showCanvasSaveToast(QWidget* viewport);
  static void hideCanvasSaveToast();
  // The notice shown now, if any.
  static QWidget* canvasSaveToast() { return saveToast_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void registerBlueprintToolbarShortcutHandlers();
  void syncMainArea();

  BlueprintCanvasController* canvas_;
  AppShortcutHost* shortcutHost_ = nullptr;
  ContextMenuHost* menuHost_ = nullptr;
  BlueprintCanvasTabs* tabs_ = nullptr;
  QWidget* mainArea_ = nullptr;
  QStackedLayout* mainStack_ = nullptr;
  QWidget* work_ = nullptr;  // the toolbar over the body
  BlueprintCanvasToolbar* toolbar_ = nullptr;
  BlueprintCanvasBody* body_ = nullptr;
  BlueprintCanvasBlank* blank_ = nullptr;
  Lifetime lifetime_;

  static inline QPointer<QWidget> saveToast_;
  static inline TimerHandle saveToastTimer_;
};

}  // namespace kw
