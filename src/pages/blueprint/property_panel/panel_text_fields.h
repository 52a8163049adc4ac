#pragma once
// How the panel's text fields stay in step with the document and when they
// hand their text over.

#include "foundation/observable.h"
#include "foundation/scheduler.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace kw {

class InputFocusNode;
class InputTextController;

// A rebuild never overwrites what the user is typing: a focused field keeps
// its text; an unfocused one that differs takes `text`, caret at the end.
void syncUnfocusedFieldText(InputTextController& controller, const InputFocusNode& focus, const QString& text);

// The hand-off of a text row that is not stored on every key: its text is
// submitted a pause after the last change, on Enter, when the field loses
// the focus and when the row goes away. A text whose trimmed form equals
// the last submitted one is not submitted again; the action receives the
// text as typed.
class DelayedTextSubmit {
 public:
  static constexpr qint64 kPauseMs = 400;
  using Action = std::function<void(const QString&)>;

  // Watches the focus node for focus loss; `initial` is the value the row
  // was built with.
  DelayedTextSubmit(InputTextController& controller, InputFocusNode& focus, const QString& initial, Action action);
  DelayedTextSubmit(const DelayedTextSubmit&) = delete;
  DelayedTextSubmit& operator=(const DelayedTextSubmit&) = delete;
  // Submits what is pending, then cancels the timer.
  ~DelayedTextSubmit();

  // Each change of the text: restarts the pause.
  void textChanged();
  // Enter, focus loss, the pause's end.
  void submit();
  void cancelPending();
  bool hasPending() const { return pending_.isActive(); }

  const QString& lastSubmitted() const { return lastSubmitted_; }
  // The row was rebuilt with a new stored value (given trimmed).
  void setLastSubmitted(const QString& trimmed) { lastSubmitted_ = trimmed; }
  void setAction(Action action) { action_ = std::move(action); }

 private:
  QPointer<InputTextController> controller_;
  QPointer<InputFocusNode> focus_;
  QString lastSubmitted_;
  Action action_;
  TimerHandle pending_;
  Lifetime lifetime_;
};

}  // namespace kw
