#include "kit/widgets/fields/input_text_controller.h"

namespace kw {

InputTextController::InputTextController(QString text, QObject* parent)
    : QObject(parent), value_(InputTextValue::atEnd(std::move(text))) {}

void InputTextController::setValue(InputTextValue value) {
  value = value.clamped();
  if (value == value_) return;
  value_ = std::move(value);
  // A receiver may delete the controller: nothing of it is touched after.
  Q_EMIT changed();
}

void InputTextController::setText(const QString& text) { setValue(InputTextValue::atEnd(text)); }

void InputTextController::setSelection(int base, int extent) { setValue({value_.text, base, extent}); }

int InputTextController::listenerCount() const { return receivers(SIGNAL(changed())); }

}  // namespace kw
