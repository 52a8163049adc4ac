#include "shell/shortcuts/keyboard_state_guard.h"

#include "engine/ui_engine.h"

#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace kw {

KeyboardStateGuard::KeyboardStateGuard(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child ? child : new QWidget) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(child_);
  appState_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                      [](Qt::ApplicationState) { /* observed only */ });
  refreshView();
}

KeyboardStateGuard::~KeyboardStateGuard() = default;

bool KeyboardStateGuard::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) refreshView();
  return QWidget::event(e);
}

void KeyboardStateGuard::refreshView() {
  std::optional<qint64> found;
  UiEngine* engine = nullptr;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* view = qobject_cast<EngineView*>(w)) {
      found = view->viewId();
      engine = &view->engine();
      break;
    }
  }
  viewId_ = found;
  disconnect(viewFocus_);
  if (engine) {
    viewFocus_ = connect(engine, &UiEngine::viewFocusChanged, this, [](qint64, bool) { /* observed only */ });
  }
}

}  // namespace kw
