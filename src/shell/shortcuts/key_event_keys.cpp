#include "shell/shortcuts/key_event_keys.h"

#include <QKeyEvent>

namespace kw {

ModifierFlags eventModifierFlags(const QKeyEvent& event) {
  const Qt::KeyboardModifiers m = event.modifiers();
#if defined(Q_OS_MACOS)
  const bool control = m.testFlag(Qt::MetaModifier);
  const bool meta = m.testFlag(Qt::ControlModifier);
#else
  const bool control = m.testFlag(Qt::ControlModifier);
  const bool meta = m.testFlag(Qt::MetaModifier);
#endif
  return ModifierFlags{control, m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::AltModifier), meta};
}

Qt::Key eventKey(const QKeyEvent& event) {
  const auto key = static_cast<Qt::Key>(event.key());
  return key == Qt::Key_Backtab ? Qt::Key_Tab : key;
}

}  // namespace kw
