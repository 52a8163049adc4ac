/*
 * Routes a plain Enter to the default button of one scope among those alive. A single key tap,
 * installed by the first scope that finds an application, offers each key press to the scopes; a
 * scope declines unless it is visible, active and has an enabled registration, and the focused
 * text does not need Enter. Two static lists of raw pointers carry the shared state: one in
 * creation order for dispatch, one in front order for choosing the active scope. Constructor and
 * destructor keep both in step with the scopes' lives.
 */
#include "kit/widgets/dialogs/default_dialog_action_scope.h"

#include "jov_view_chart/widget/input_event_tap.h"
#include "jov_view_chart/widget/top_overlay_host.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>

Q_DECLARE_METATYPE(kw::EditableTextTraits)

namespace kw {
namespace {

const char* const kTraitsProperty = "kwEditableTextTraits";

// The scopes in the order their key handlers were added.
std::vector<DefaultDialogActionScope*>& keyHandlers() {
  static std::vector<DefaultDialogActionScope*> scopes;
  return scopes;
}

// The last entry is the frontmost scope, which acts when the focus lies in no scope.
std::vector<DefaultDialogActionScope*>& frontOrder() {
  static std::vector<DefaultDialogActionScope*> scopes;
  return scopes;
}

std::optional<EditableTextTraits> traitsOf(const QWidget* widget) {
  // An explicit mark wins over the widget's class, so a marked QLineEdit can still claim Enter.
  const QVariant marked = widget->property(kTraitsProperty);
  if (marked.isValid()) return marked.value<EditableTextTraits>();
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
    return EditableTextTraits{};
  }
  if (qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)) {
    return EditableTextTraits{.maxLines = std::nullopt, .multilineKeyboard = true, .action = TextInputAction::newline};
  }
  return std::nullopt;
}

// Whether the editable text around the focused control needs Enter itself.
bool focusKeepsEnter() {
  // The nearest widget with traits decides alone, and the walk ends at the window, so an editor in
  // a parent window has no say.
  for (const QWidget* w = QApplication::focusWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    const std::optional<EditableTextTraits> traits = traitsOf(w);
    if (!traits) continue;
    // Unlimited lines (no value) also differ from 1 and keep Enter. A plain QLineEdit has 1 line,
    // no multi-line keyboard and the action done, so it passes all three tests and leaves Enter to
    // the scope.
    if (traits->maxLines != 1) return true;
    if (traits->multilineKeyboard) return true;
    return traits->action == TextInputAction::next || traits->action == TextInputAction::previous ||
           traits->action == TextInputAction::newline;
  }
  return false;
}

bool isPlainEnter(const QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  // The keypad modifier is not in the mask, so Enter on the numeric keypad counts as plain too.
  return !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier));
}

}  // namespace

void setEditableTextTraits(QWidget* widget, EditableTextTraits traits) {
  if (widget) widget->setProperty(kTraitsProperty, QVariant::fromValue(traits));
}

// The application keyboard's handler of the scopes: each key press goes to
// the scopes in the order they were created, and one that takes it keeps
// it from the focused control.
struct DefaultDialogActionKeys {
  static void ensureInstalled();
};

void DefaultDialogActionKeys::ensureInstalled() {
  static bool installed = false;
  // Without an application the flag stays false, so a scope created later tries again.
  if (installed || !QCoreApplication::instance()) return;
  installed = true;
  InputEventTap::install(QEvent::KeyPress, [](QWidget*, QInputEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Iterates over a copy, because a handler may create or destroy scopes and so change the list;
    // the lookup below skips those gone since the copy was made.
    const std::vector<DefaultDialogActionScope*> scopes = keyHandlers();
    for (DefaultDialogActionScope* scope : scopes) {
      if (std::find(keyHandlers().begin(), keyHandlers().end(), scope) == keyHandlers().end()) continue;
      // Pressing may close the scope: nothing of it is touched after.
      if (scope->handleKeyEvent(key)) return true;
    }
    return false;
  });
}

DefaultDialogActionScope::DefaultDialogActionScope(QWidget* child, QWidget* parent)
    : KitWidget(parent), child_(child) {
  setObjectName(QStringLiteral("DefaultDialogActionScope"));
  if (child_) {
    child_->setParent(this);
    setHeightForWidth(child_->hasHeightForWidth());
  }
  DefaultDialogActionKeys::ensureInstalled();
  keyHandlers().push_back(this);
  frontOrder().push_back(this);
  TopOverlayHost::pointerPresses().subscribe(
      [this](const TopOverlayHost::PointerPress& press) {
        // isAncestorOf holds only within one window, so a press in a separate child window leaves
        // the order alone.
        if (press.target && (press.target == this || isAncestorOf(press.target))) bringToFront();
      },
      lifetime());
}

DefaultDialogActionScope::~DefaultDialogActionScope() {
  lifetime().release();  // buttons inside see the scope gone before they go
  // Both lists hold raw pointers, so the scope must leave them before its memory goes.
  std::erase(keyHandlers(), this);
  std::erase(frontOrder(), this);
  lockTimer_.cancel();
  registrations_.clear();
}

DefaultDialogActionScope* DefaultDialogActionScope::maybeOf(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* scope = qobject_cast<const DefaultDialogActionScope*>(w)) {
      return const_cast<DefaultDialogActionScope*>(scope);
    }
  }
  return nullptr;
}

const std::vector<DefaultDialogActionScope*>& DefaultDialogActionScope::activeScopes() { return frontOrder(); }

void DefaultDialogActionScope::registerDefaultAction(const QObject* button, bool enabled, KitAction<> action,
                                                     int priority) {
  // The button is only a key and is not dereferenced here. With equal priorities, A (order 0),
  // then B (order 1), then A again (order 2) makes A the default.
  registrations_.insert(button, Registration{std::move(action), priority, enabled, nextOrder_++});
}

void DefaultDialogActionScope::unregisterDefaultAction(const QObject* button) { registrations_.remove(button); }

void DefaultDialogActionScope::bringToFront() {
  std::erase(frontOrder(), this);
  frontOrder().push_back(this);
}

bool DefaultDialogActionScope::isActiveScope() const {
  // Focus inside a scope settles the matter, even when another scope is in front: with nested
  // scopes only the innermost one around the focus is active. The front order counts only when the
  // focus is outside all scopes or there is none.
  if (QWidget* focused = QApplication::focusWidget()) {
    if (DefaultDialogActionScope* around = maybeOf(focused)) return around == this;
  }
  return !frontOrder().empty() && frontOrder().back() == this;
}

const DefaultDialogActionScope::Registration* DefaultDialogActionScope::currentAction() const {
  const Registration* best = nullptr;
  for (const Registration& r : registrations_) {
    if (!r.enabled) continue;
    // The hash has no useful order, so ties are settled by the order number. The pointer returned
    // is valid only until the registrations change.
    if (!best || r.priority > best->priority || (r.priority == best->priority && r.order > best->order)) best = &r;
  }
  return best;
}

bool DefaultDialogActionScope::handleKeyEvent(const QKeyEvent* event) {
  if (!isVisible()) return false;
  // Auto-repeat is declined, not swallowed, so a held Enter still reaches the focused control.
  if (!isActiveScope() || event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
  if (!isPlainEnter(event)) return false;
  if (focusKeepsEnter()) return false;
  const Registration* current = currentAction();
  if (!current) return false;
  // While locked, Enter is taken without pressing anything: presses at 0, 100 and 200 ms act, are
  // swallowed and act again, as the lock runs 180 ms from the press that set it.
  if (enterLocked_) return true;
  enterLocked_ = true;
  lockTimer_.cancel();
  // The lock clears while the scope exists, hidden or not.
  lockTimer_ = scheduler().singleShot(kEnterLockMs, [this, guard = lifetime().guard()] {
    if (!guard) return;
    enterLocked_ = false;
    lockTimer_ = {};
  });
  // The action is copied because running it may unregister the button or destroy the scope, and
  // the registration with it.
  const KitAction<> press = current->action;
  press();  // may close the scope: the last thing done here
  return true;
}

// Zero once the child is gone, since child_ is a QPointer that clears itself.
int DefaultDialogActionScope::resizeGetHeight(int width) const {
  if (!child_) return 0;
  return child_->hasHeightForWidth() ? child_->heightForWidth(width) : child_->sizeHint().height();
}

QSize DefaultDialogActionScope::sizeHint() const { return child_ ? child_->sizeHint() : QSize(0, 0); }

QSize DefaultDialogActionScope::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QSize(0, 0); }

bool DefaultDialogActionScope::event(QEvent* event) {
  // The child asks for another size: whoever places the scope is told.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return KitWidget::event(event);
}

void DefaultDialogActionScope::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // No layout manages the child, so it gets its geometry here at every resize.
  if (child_) child_->setGeometry(rect());
}

}  // namespace kw
