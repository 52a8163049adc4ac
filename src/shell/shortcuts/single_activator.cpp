#include "shell/shortcuts/single_activator.h"

#include "shell/shortcuts/key_event_keys.h"

#include <QKeyEvent>

namespace kw {

bool SingleActivator::accepts(const QKeyEvent& event) const {
  if (event.type() != QEvent::KeyPress) return false;
  if (eventKey(event) != trigger) return false;
  return eventModifierFlags(event) == ModifierFlags{control, shift, alt, meta};
}

}  // namespace kw
