#pragma once

#include <QString>

namespace kw {

// pending: registered, no view yet; attached: shown in a view; detached:
// its view went away (the last view id is kept); closed: declared only.
enum class AppWindowLifecycleState { pending, attached, detached, closed };

inline QString lifecycleStateName(AppWindowLifecycleState state) {
  switch (state) {
    case AppWindowLifecycleState::pending: return QStringLiteral("pending");
    case AppWindowLifecycleState::attached: return QStringLiteral("attached");
    case AppWindowLifecycleState::detached: return QStringLiteral("detached");
    case AppWindowLifecycleState::closed: return QStringLiteral("closed");
  }
  return {};
}

}  // namespace kw
