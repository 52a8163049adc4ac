#pragma once

#include "foundation/observable.h"
#include "foundation/value.h"
#include "shell/shortcuts/shortcut_intent.h"
#include "shell/shortcuts/shortcut_scope.h"
#include "shell/shortcuts/shortcut_service.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace kw {

// Wraps a subtree and makes the shortcuts of its scopes work inside it.
//
// Key events travel from the focused widget outwards (Qt propagates an
// ignored key event to the parent): the innermost host whose key map binds
// the combination runs the command with its own arguments and stops the
// event; a combination it does not bind travels on to enclosing hosts. The
// hosts dispatch keys themselves instead of using QShortcut, because two
// enabled QShortcuts on one key in overlapping widgets make Qt fire neither.
class AppShortcutHost : public QWidget {
  Q_OBJECT
 public:
  AppShortcutHost(QWidget* child, std::vector<ShortcutScope> scopes, Value arguments = Value::map(),
                  QWidget* parent = nullptr);
  ~AppShortcutHost() override;

  // The wrapped subtree (owned by the host); an empty box when none.
  QWidget* child() const { return child_; }
  void setChild(QWidget* child);

  const std::vector<ShortcutScope>& scopes() const { return scopes_; }
  void setScopes(std::vector<ShortcutScope> scopes);
  const Value& arguments() const { return arguments_; }
  void setArguments(Value arguments);

  // Whether the host takes the keyboard on its first show when nothing in
  // the window has it (on by default). A host deep inside a page turns it
  // off, so the page does not hold the focus that the window's own host
  // would take.
  void setAutofocus(bool on) { autofocus_ = on; }

  // The current key map; empty while either service is missing.
  const ShortcutIntentMap& intentMap() const { return intentMap_; }

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Follows the shortcut service's revision once both services exist.
  void bind();
  void rebuildMap();
  std::optional<ShortcutIntent> match(const QKeyEvent& event);

  QPointer<QWidget> child_;
  std::vector<ShortcutScope> scopes_;
  Value arguments_;
  ShortcutIntentMap intentMap_;
  const ShortcutService* boundTo_ = nullptr;
  bool shownOnce_ = false;
  bool autofocus_ = true;
  Lifetime lifetime_;
};

}  // namespace kw
