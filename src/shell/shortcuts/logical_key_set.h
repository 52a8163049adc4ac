#pragma once

#include <Qt>

#include <initializer_list>
#include <vector>

class QKeyEvent;

namespace kw {

// A set of keys held together; it fires when the last of them goes down
// (not on repeats) and nothing else is held. Qt tells only the modifiers
// held with a key press, so a set fires when its one ordinary key goes down
// while its modifiers are held (or on the last modifier of a set of
// modifiers only).
class LogicalKeySet {
 public:
  LogicalKeySet() = default;
  LogicalKeySet(std::initializer_list<Qt::Key> keys);
  explicit LogicalKeySet(const std::vector<Qt::Key>& keys);

  // The keys in the order given, each once.
  const std::vector<Qt::Key>& keys() const { return keys_; }

  bool accepts(const QKeyEvent& event) const;
  // Equal as sets.
  bool operator==(const LogicalKeySet& other) const;

 private:
  std::vector<Qt::Key> keys_;
};

}  // namespace kw
