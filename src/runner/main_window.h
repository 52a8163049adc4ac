#pragma once

#include "engine/ui_engine.h"
#include "foundation/observable.h"

#include <QWidget>

namespace kw {

// The runner's main window: a frameless top-level window whose content is
// the engine's first view. It registers the window-control channel; the
// application moves, maximises and closes it through that channel.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // On the shared engine, obtained (and so normally created) by the set-up.
  MainWindow();
  // On the given engine (tests use one of their own).
  explicit MainWindow(UiEngine& engine);

  // The set-up after creation: the engine's view as content, the default
  // chrome, the window-control channel, shown and activated, with two
  // deferred activations on the scheduler.
  void configureMainWindow();

  // Brings the window forward for a later launch of the program: shown
  // again when minimised, raised and activated.
  void comeForward();

  // Null until the set-up has run on the shared engine.
  UiEngine* engine() const { return engine_; }
  EngineView* engineView() const { return view_; }

  // Minimum 800 x 600, content 1330 x 748, centred on its screen, see-through
  // background, mouse tracking, no system title bar or buttons.
  static void applyDefaultWindowChrome(QWidget* window);

 Q_SIGNALS:
  // The window has been closed (not just hidden by a flag change).
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Brings the window forward when it is not the active one: on the next turn
  // of the loop and again 50 ms later (see the .cpp). Does nothing once the
  // window is gone.
  void ensureMainWindowKey();

  UiEngine* engine_ = nullptr;
  EngineView* view_ = nullptr;
  bool configured_ = false;
  // The deferred activations check its guard.
  Lifetime lifetime_;
};

}  // namespace kw
