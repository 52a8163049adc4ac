#include "pages/blueprint/blueprint_canvas/canvas_pan_cursor.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kw {

namespace {

// The canvas body's focus node.
const QString kCanvasFocusName = QStringLiteral("blueprint_canvas_focus");

// Sees every key event of the process, those typed into secret fields of
// other windows included: it looks at Space alone and keeps nothing else.
bool canvasHasFocus() {
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && focus->objectName() == kCanvasFocusName;
}

class CanvasPanKeyTracker : public QObject {
 public:
  using QObject::QObject;

  bool spaceHeld = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space) break;
        if (!key->isAutoRepeat()) spaceHeld = event->type() == QEvent::KeyPress;
        syncCanvasPanHotkeyPressedFromKeyboard(canvasHasFocus());
        break;
      }
      case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) {
          spaceHeld = false;
          syncCanvasPanHotkeyPressedFromKeyboard(canvasHasFocus());
        }
        break;
      default:
        break;
    }
    // Never handled: every key still reaches the focused view.
    return QObject::eventFilter(watched, event);
  }
};

CanvasPanKeyTracker*& tracker() {
  static CanvasPanKeyTracker* installed = nullptr;
  return installed;
}

bool isEditableText(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  return false;
}

}  // namespace

bool shouldActivateCanvasPanCursor(bool canvasFocused, bool textEditing, bool spaceHeld) {
  return canvasFocused && !textEditing && spaceHeld;
}

void ensureCanvasPanKeyboardHookInstalled() {
  if (tracker() != nullptr || qApp == nullptr) return;
  // Owned by the application: the hook is never removed.
  tracker() = new CanvasPanKeyTracker(qApp);
  qApp->installEventFilter(tracker());
}

bool isCanvasPanPressed() { return tracker() != nullptr && tracker()->spaceHeld; }

bool isTextEditingFocused() {
  for (const QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
    if (isEditableText(w)) return true;
  }
  return false;
}

ObservableValue<bool>& canvasPanHotkeyPressed() {
  static ObservableValue<bool> pressed{false};
  return pressed;
}

void setCanvasPanHotkeyPressed(bool value) {
  if (canvasPanHotkeyPressed().current() != value) canvasPanHotkeyPressed().set(value);
}

void syncCanvasPanHotkeyPressedFromKeyboard(bool canvasFocused) {
  setCanvasPanHotkeyPressed(shouldActivateCanvasPanCursor(canvasFocused, isTextEditingFocused(), isCanvasPanPressed()));
}

}  // namespace kw
