#include "shell/shortcuts/logical_key_set.h"

#include "shell/shortcuts/key_event_keys.h"

#include <QKeyEvent>

#include <algorithm>

namespace kw {

LogicalKeySet::LogicalKeySet(std::initializer_list<Qt::Key> keys)
    : LogicalKeySet(std::vector<Qt::Key>(keys)) {}

LogicalKeySet::LogicalKeySet(const std::vector<Qt::Key>& keys) {
  for (Qt::Key k : keys) {
    if (std::find(keys_.begin(), keys_.end(), k) == keys_.end()) keys_.push_back(k);
  }
}

bool LogicalKeySet::accepts(const QKeyEvent& event) const {
  if (event.type() != QEvent::KeyPress || event.isAutoRepeat()) return false;
  // Qt reports held modifiers as flags, not as keys: rebuild the held set.
  std::vector<Qt::Key> held;
  const ModifierFlags flags = eventModifierFlags(event);
  if (flags.control) held.push_back(Qt::Key_Control);
  if (flags.shift) held.push_back(Qt::Key_Shift);
  if (flags.alt) held.push_back(Qt::Key_Alt);
  if (flags.meta) held.push_back(Qt::Key_Meta);
  const Qt::Key key = eventKey(event);
  if (std::find(held.begin(), held.end(), key) == held.end()) held.push_back(key);
  return LogicalKeySet(held) == *this;
}

bool LogicalKeySet::operator==(const LogicalKeySet& other) const {
  if (keys_.size() != other.keys_.size()) return false;
  return std::all_of(keys_.begin(), keys_.end(), [&](Qt::Key k) {
    return std::find(other.keys_.begin(), other.keys_.end(), k) != other.keys_.end();
  });
}

}  // namespace kw
