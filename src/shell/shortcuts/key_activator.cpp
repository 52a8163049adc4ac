#include "shell/shortcuts/key_activator.h"

namespace kw {

bool activatorAccepts(const KeyActivator& activator, const QKeyEvent& event) {
  return std::visit([&](const auto& a) { return a.accepts(event); }, activator);
}

}  // namespace kw
