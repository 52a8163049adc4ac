#include "pages/blueprint/property_panel/panel_text_fields.h"

#include "kit/widgets/fields/input_focus_node.h"
#include "kit/widgets/fields/input_text_controller.h"

#include <QObject>

namespace kw {

void syncUnfocusedFieldText(InputTextController& controller, const InputFocusNode& focus, const QString& text) {
  if (focus.hasFocus() || controller.text() == text) return;
  controller.setText(text);
}

DelayedTextSubmit::DelayedTextSubmit(InputTextController& controller, InputFocusNode& focus, const QString& initial,
                                     Action action)
    : controller_(&controller), focus_(&focus), lastSubmitted_(initial.trimmed()), action_(std::move(action)) {
  const QMetaObject::Connection link = QObject::connect(&focus, &InputFocusNode::focusChanged, [this](bool hasFocus) {
    if (!hasFocus) submit();
  });
  lifetime_.add([link] { QObject::disconnect(link); });
}

DelayedTextSubmit::~DelayedTextSubmit() {
  submit();
  cancelPending();
  lifetime_.release();
}

void DelayedTextSubmit::textChanged() {
  pending_.cancel();
  const LifetimeGuard guard = lifetime_.guard();
  pending_ = scheduler().singleShot(kPauseMs, [this, guard] {
    if (guard) submit();
  });
}

void DelayedTextSubmit::submit() {
  pending_.cancel();
  if (!controller_) return;
  const QString text = controller_->text();
  const QString trimmed = text.trimmed();
  if (trimmed == lastSubmitted_) return;
  lastSubmitted_ = trimmed;
  if (action_) action_(text);
}

void DelayedTextSubmit::cancelPending() { pending_.cancel(); }

}  // namespace kw
