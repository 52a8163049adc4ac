#pragma once

#include "foundation/scheduler.h"
#include "kit/widgets/kit_action.h"
#include "kit/widgets/kit_widget.h"

#include <QHash>
#include <QPointer>

#include <optional>
#include <vector>

class QKeyEvent;

namespace kw {

// How an editable text wants Enter; the scope leaves Enter to a text that
// needs it (more than one line, a multi-line keyboard, or an action that
// moves on). A QLineEdit and a spin box count as one line with the action
// "done", a QTextEdit and a QPlainTextEdit as unlimited lines; an input
// control of the kit marks itself with setEditableTextTraits().
enum class TextInputAction { done, go, search, send, next, previous, newline };

struct EditableTextTraits {
  std::optional<int> maxLines = 1;  // none: unlimited
  bool multilineKeyboard = false;
  TextInputAction action = TextInputAction::done;
};

// Marks widget as an editable text with these traits; the focused control
// and its ancestors are looked at.
void setEditableTextTraits(QWidget* widget, EditableTextTraits traits);

// Makes a plain Enter press the default button of the view it wraps (a
// dialog, a window's content). Buttons inside that qualify register with
// their nearest scope (ButtonWidget does it for itself). Of all scopes alive,
// the active one acts: the scope around the focused control, else the one
// brought to the front last (by a press inside it, or by being created).
// Enter presses the registered button of the highest priority (the one
// registered last among equals), unless the focused text keeps Enter, and
// then locks for kEnterLockMs: a burst of Enter presses one button once.
// Escape is not handled here.
class DefaultDialogActionScope : public KitWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kEnterLockMs = 180;

  // Takes over child (may be null) and keeps it filling the scope.
  explicit DefaultDialogActionScope(QWidget* child = nullptr, QWidget* parent = nullptr);
  ~DefaultDialogActionScope() override;

  // The nearest scope around context (context itself included), or null.
  static DefaultDialogActionScope* maybeOf(const QWidget* context);
  // The scopes alive, in the order they were created or last brought to the front.
  static const std::vector<DefaultDialogActionScope*>& activeScopes();

  // A registration per button (a new one replaces the old and gets the
  // next order number).
  void registerDefaultAction(const QObject* button, bool enabled, KitAction<> action, int priority);
  void unregisterDefaultAction(const QObject* button);
  bool isRegistered(const QObject* button) const { return registrations_.contains(button); }

  QWidget* child() const { return child_; }
  bool isEnterLocked() const { return enterLocked_; }
  // The scope that acts on the next Enter, as the focus stands now.
  bool isActiveScope() const;

  int resizeGetHeight(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Registration {
    KitAction<> action;
    int priority = 0;
    bool enabled = false;
    quint64 order = 0;
  };
  friend struct DefaultDialogActionKeys;

  // True when the key press was taken.
  bool handleKeyEvent(const QKeyEvent* event);
  const Registration* currentAction() const;
  void bringToFront();

  QPointer<QWidget> child_;
  QHash<const QObject*, Registration> registrations_;
  quint64 nextOrder_ = 0;
  bool enterLocked_ = false;
  TimerHandle lockTimer_;
};

}  // namespace kw
