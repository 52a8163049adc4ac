/*
 * Connects the kit to this application's windows. It installs a shell that answers the kit's
 * questions from the engine's views and the window services, and passes engine focus signals and
 * application state changes on as kit notices. The shell listens to those same focus notices to
 * remember which view is focused, so its answer depends on the engine having been bound. Each
 * connection has its own guard, so a repeated install does not double the notices.
 */
#include "windowing/widgets/kit_window_shell_binding.h"

#include "engine/ui_engine.h"
#include "kit/widgets/kit_window_shell.h"
#include "services/system/window_control_service.h"
#include "services/system/window_focus_service.h"
#include "windowing/widgets/window_bar_binding.h"

#include <QGuiApplication>

#include <memory>

namespace kw {
namespace {

class EngineKitWindowShell final : public KitWindowShell {
 public:
  // The view whose window reported focus last and has not lost it since.
  EngineKitWindowShell() {
    viewFocusChanges().subscribe(
        [this](qint64 viewId, bool hasFocus) {
          if (hasFocus) {
            focused_ = viewId;
          } else if (focused_ == viewId) {
            // A loss clears only the view it names: if 2 is focused and the loss for 1 arrives
            // late, 2 stays.
            focused_.reset();
          }
        },
        lifetime_);
  }

  QWidget* focusedView() const override {
    UiEngine* engine = UiEngine::current();
    // Looked up by id at each call, so no view pointer is held here; null without an engine or a
    // focused view.
    return engine && focused_ ? engine->view(*focused_) : nullptr;
  }

  std::optional<qint64> viewIdOf(const QWidget* widget) const override { return enclosingViewId(widget); }

  void requestViewFocus(qint64 viewId) override {
    UiEngine* engine = UiEngine::current();
    if (EngineView* view = engine ? engine->view(viewId) : nullptr) view->setFocus(Qt::OtherFocusReason);
  }

  QCoro::Task<bool> activateWindowByViewId(qint64 viewId) override {
    try {
      co_await WindowControlService::activateWindowByViewId(viewId);
      co_return true;
    } catch (...) {  // the kit only needs to know it failed
      co_return false;
    }
  }

  QCoro::Task<bool> focusCurrentWindow() override {
    try {
      co_await WindowFocusService::focusCurrentWindow();
      co_return true;
    } catch (...) {
      co_return false;
    }
  }

 private:
  std::optional<qint64> focused_;
  Lifetime lifetime_;
};

KitWindowShell::Lifecycle lifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive: return KitWindowShell::Lifecycle::resumed;
    case Qt::ApplicationInactive: return KitWindowShell::Lifecycle::inactive;
    case Qt::ApplicationHidden: return KitWindowShell::Lifecycle::hidden;
    case Qt::ApplicationSuspended: return KitWindowShell::Lifecycle::paused;
  }
  // Reached only for a value outside the four cases; it counts as resumed.
  return KitWindowShell::Lifecycle::resumed;
}

}  // namespace

void KitWindowShellBinding::install() {
  KitWindowShell::install(std::make_shared<EngineKitWindowShell>());
  if (UiEngine* engine = UiEngine::current()) bindEngine(*engine);
  static bool lifecycleBound = false;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Without an application the flag stays unset, so a later install can still connect.
  if (lifecycleBound || !app) return;
  lifecycleBound = true;
  QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                   [](Qt::ApplicationState state) { KitWindowShell::lifecycleChanges().emit(lifecycleOf(state)); });
}

void KitWindowShellBinding::bindEngine(UiEngine& engine) {
  static const char* const kBound = "kwKitWindowShellBound";
  // The mark sits on the engine itself, so another engine gets its own connection.
  if (engine.property(kBound).toBool()) return;
  engine.setProperty(kBound, true);
  QObject::connect(&engine, &UiEngine::viewFocusChanged, &engine,
                   [](qint64 viewId, bool focused) { KitWindowShell::viewFocusChanges().emit(viewId, focused); });
}

}  // namespace kw
