#include "blueprint_core/services/runtime/runtime_node_keys.h"

#include <unordered_map>

namespace kw::runtime {

namespace {

struct Formed {
  QString id;  // held, so no other id's text can take its place
  Key key;
};

struct Known {
  QString (*form)(const QString&);
  const QChar* id;
  qsizetype size;
  bool operator==(const Known&) const = default;
};

struct KnownHash {
  size_t operator()(const Known& k) const noexcept {
    return std::hash<QString (*)(const QString&)>{}(k.form) * 31 ^ std::hash<const void*>{}(k.id) ^
           static_cast<size_t>(k.size);
  }
};

// Bounded: past this many keys the memo starts again. A long-lived thread
// steps plan after plan, each with node ids of its own, so a memo that
// stopped keeping would form every later plan's keys at every step.
constexpr size_t kMaxKept = 8192;

}  // namespace

Key nodeKey(QString (*form)(const QString&), const QString& nodeId) {
  thread_local std::unordered_map<Known, Formed, KnownHash> kept;
  const Known known{form, nodeId.constData(), nodeId.size()};
  if (const auto it = kept.find(known); it != kept.end()) return it->second.key;
  Key key(form(nodeId));
  if (kept.size() >= kMaxKept) kept.clear();
  kept.emplace(known, Formed{nodeId, key});
  return key;
}

}  // namespace kw::runtime
