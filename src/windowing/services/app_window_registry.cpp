#include "windowing/services/app_window_registry.h"

#include "common/i18n/translation.h"

#include <algorithm>
#include <set>

namespace kw {
namespace {

bool isMainOrPlaceholder(const AppWindowEntry& e) {
  return e.scene() == AppWindowSceneType::main || e.scene() == AppWindowSceneType::placeholder;
}

}  // namespace

std::vector<AppWindowEntry> AppWindowRegistry::pendingWindows() const {
  std::vector<AppWindowEntry> result;
  for (const QString& id : pending_) {
    if (const AppWindowEntry* e = entry(id)) result.push_back(*e);
  }
  return result;
}

std::optional<AppWindowEntry> AppWindowRegistry::findById(const QString& windowId) const {
  const AppWindowEntry* e = entry(windowId);
  return e ? std::optional<AppWindowEntry>(*e) : std::nullopt;
}

std::optional<AppWindowEntry> AppWindowRegistry::findByViewId(qint64 viewId) const {
  const auto id = windowIdForView(viewId);
  return id ? findById(*id) : std::nullopt;
}

AppWindowEntry AppWindowRegistry::openWindow(const AppWindowOpenRequest& request) {
  const QString key = request.singletonKey.value_or(QString()).trimmed();
  if (!key.isEmpty()) {
    for (const AppWindowEntry& e : windows_) {
      if (e.singletonKey() == key) return e;
    }
  }
  AppWindowEntry created(request.windowId, request.scene, request.resolvedTitle(), request.arguments,
                         AppWindowLifecycleState::pending, std::nullopt,
                         key.isEmpty() ? std::nullopt : std::optional<QString>(key), request.parentWindowId,
                         request.preferredSize, request.minSize, request.containerType, request.chrome);
  // A reused id would leave two queue slots for one entry.
  pending_.removeAll(created.windowId());
  store(created);
  pending_.push_back(created.windowId());
  notify();
  return created;
}

bool AppWindowRegistry::attachPendingWindowToView(qint64 viewId, const QString& windowId) {
  const AppWindowEntry* e = entry(windowId);
  if (!e || e->scene() == AppWindowSceneType::main || e->lifecycleState() != AppWindowLifecycleState::pending) {
    return false;
  }
  if (!canTakeView(viewId, windowId)) return false;
  dropPlaceholderOn(viewId, windowId);
  e = entry(windowId);
  if (e->viewId() && *e->viewId() != viewId) unmapView(*e->viewId());
  pending_.removeAll(windowId);
  store(e->copyWith({.lifecycleState = AppWindowLifecycleState::attached, .viewId = std::optional<qint64>(viewId)}));
  mapView(viewId, windowId);
  notify();
  return true;
}

bool AppWindowRegistry::reattachWindowToView(qint64 viewId, const QString& windowId) {
  const AppWindowEntry* e = entry(windowId);
  if (!e || e->scene() == AppWindowSceneType::main || e->lifecycleState() == AppWindowLifecycleState::pending) {
    return false;
  }
  if (!canTakeView(viewId, windowId)) return false;
  const bool placeholderDropped = windowIdForView(viewId).value_or(windowId) != windowId;
  dropPlaceholderOn(viewId, windowId);
  e = entry(windowId);
  bool changed = placeholderDropped;
  if (e->viewId() && *e->viewId() != viewId && windowIdForView(*e->viewId()) == windowId) {
    unmapView(*e->viewId());
    changed = true;
  }
  if (!changed && e->lifecycleState() == AppWindowLifecycleState::attached && e->viewId() == viewId &&
      windowIdForView(viewId) == windowId) {
    return false;  // already attached there
  }
  store(e->copyWith({.lifecycleState = AppWindowLifecycleState::attached, .viewId = std::optional<qint64>(viewId)}));
  mapView(viewId, windowId);
  notify();
  return true;
}

void AppWindowRegistry::syncViews(qint64 primaryViewId, const std::vector<qint64>& viewIds) {
  if (viewIds.empty()) return;
  bool changed = ensureMainWindowOnView(primaryViewId);

  const std::set<qint64> incoming(viewIds.begin(), viewIds.end());
  const auto snapshot = viewMap_;
  for (const auto& [viewId, windowId] : snapshot) {
    if (incoming.count(viewId)) continue;
    unmapView(viewId);
    changed = true;
    const AppWindowEntry* e = entry(windowId);
    if (!e) continue;
    const bool keep = e->scene() == AppWindowSceneType::main ||
                      (e->scene() != AppWindowSceneType::placeholder &&
                       e->lifecycleState() != AppWindowLifecycleState::pending);
    if (keep) {
      store(e->copyWith({.lifecycleState = AppWindowLifecycleState::detached}));
    } else {
      pending_.removeAll(windowId);
      removeEntry(windowId);
    }
  }

  std::set<qint64> seen;
  for (qint64 viewId : viewIds) {
    if (!seen.insert(viewId).second || windowIdForView(viewId)) continue;
    if (viewId == primaryViewId) {
      changed = ensureMainWindowOnView(viewId) || changed;
      continue;
    }
    attachSceneToNewView(viewId);
    changed = true;
  }
  if (changed) notify();
}

void AppWindowRegistry::closeWindow(const QString& windowId) {
  const AppWindowEntry* e = entry(windowId);
  if (!e || windowId == kMainWindowId) return;
  const AppWindowEntry closed = *e;
  pending_.removeAll(windowId);
  removeEntry(windowId);
  if (closed.lifecycleState() == AppWindowLifecycleState::attached && closed.viewId()) {
    // The view stays open until the engine removes it: it shows the idle page.
    const AppWindowEntry placeholder = placeholderFor(*closed.viewId());
    store(placeholder);
    mapView(*closed.viewId(), placeholder.windowId());
  }
  notify();
}

void AppWindowRegistry::updateWindowTitle(const QString& windowId, const QString& title) {
  const AppWindowEntry* e = entry(windowId);
  if (!e) return;
  store(e->copyWith({.title = title}));
  notify();
}

void AppWindowRegistry::updateWindowArguments(const QString& windowId, const Value& arguments) {
  const AppWindowEntry* e = entry(windowId);
  if (!e) return;
  store(e->copyWith({.arguments = arguments.isMap() ? arguments : Value::map()}));
  notify();
}

int AppWindowRegistry::indexOf(const QString& windowId) const {
  for (size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i].windowId() == windowId) return static_cast<int>(i);
  }
  return -1;
}

const AppWindowEntry* AppWindowRegistry::entry(const QString& windowId) const {
  const int i = indexOf(windowId);
  return i < 0 ? nullptr : &windows_[static_cast<size_t>(i)];
}

void AppWindowRegistry::store(const AppWindowEntry& e) {
  const int i = indexOf(e.windowId());
  if (i < 0) {
    windows_.push_back(e);
  } else {
    windows_[static_cast<size_t>(i)] = e;
  }
}

void AppWindowRegistry::removeEntry(const QString& windowId) {
  const int i = indexOf(windowId);
  if (i >= 0) windows_.erase(windows_.begin() + i);
}

std::optional<QString> AppWindowRegistry::windowIdForView(qint64 viewId) const {
  for (const auto& [v, w] : viewMap_) {
    if (v == viewId) return w;
  }
  return std::nullopt;
}

void AppWindowRegistry::mapView(qint64 viewId, const QString& windowId) {
  for (auto& [v, w] : viewMap_) {
    if (v == viewId) {
      w = windowId;
      return;
    }
  }
  viewMap_.emplace_back(viewId, windowId);
}

void AppWindowRegistry::unmapView(qint64 viewId) {
  std::erase_if(viewMap_, [viewId](const auto& m) { return m.first == viewId; });
}

bool AppWindowRegistry::canTakeView(qint64 viewId, const QString& windowId) const {
  const auto holder = windowIdForView(viewId);
  if (!holder || *holder == windowId) return true;
  const AppWindowEntry* e = entry(*holder);
  return e && e->canReuseAsPlaceholder();
}

void AppWindowRegistry::dropPlaceholderOn(qint64 viewId, const QString& windowId) {
  const auto holder = windowIdForView(viewId);
  if (!holder || *holder == windowId) return;
  const AppWindowEntry* e = entry(*holder);
  if (e && e->canReuseAsPlaceholder()) removeEntry(*holder);
}

bool AppWindowRegistry::ensureMainWindowOnView(qint64 viewId) {
  const AppWindowEntry* main = entry(kMainWindowId);
  if (main && main->lifecycleState() == AppWindowLifecycleState::attached && main->viewId() == viewId) {
    mapView(viewId, kMainWindowId);
    return false;
  }
  // A placeholder that held the view would be left behind without a view.
  dropPlaceholderOn(viewId, kMainWindowId);
  main = entry(kMainWindowId);
  if (!main) {
    store(AppWindowEntry(kMainWindowId, AppWindowSceneType::main, QStringLiteral("Kwelt"), Value::map(),
                         AppWindowLifecycleState::attached, viewId, std::nullopt, std::nullopt, std::nullopt,
                         std::nullopt, AppWindowContainerType::regular, AppWindowChromeConfig::mainWindow()));
  } else {
    if (main->viewId() && *main->viewId() != viewId) unmapView(*main->viewId());
    store(main->copyWith({.lifecycleState = AppWindowLifecycleState::attached, .viewId = std::optional<qint64>(viewId)}));
  }
  mapView(viewId, kMainWindowId);
  return true;
}

void AppWindowRegistry::attachSceneToNewView(qint64 viewId) {
  const AppWindowEntry* found = nullptr;
  for (const AppWindowEntry& e : windows_) {
    if (!isMainOrPlaceholder(e) && e.lifecycleState() == AppWindowLifecycleState::detached && e.viewId() == viewId) {
      found = &e;
      break;
    }
  }
  if (!found && pending_.isEmpty()) {
    // The engine replaced all its views at once: windows that lost theirs
    // take the new ones in a stable order.
    std::vector<const AppWindowEntry*> candidates;
    for (const AppWindowEntry& e : windows_) {
      if (!isMainOrPlaceholder(e) && e.lifecycleState() == AppWindowLifecycleState::detached) {
        candidates.push_back(&e);
      }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const AppWindowEntry* a, const AppWindowEntry* b) {
      if (a->viewId().has_value() != b->viewId().has_value()) return a->viewId().has_value();
      if (a->viewId() && *a->viewId() != *b->viewId()) return *a->viewId() < *b->viewId();
      return a->createdAt() < b->createdAt();
    });
    if (!candidates.empty()) found = candidates.front();
  }
  if (found) {
    const QString id = found->windowId();
    store(found->copyWith({.lifecycleState = AppWindowLifecycleState::attached, .viewId = std::optional<qint64>(viewId)}));
    mapView(viewId, id);
    return;
  }
  if (!pending_.isEmpty()) {
    const QString id = pending_.takeFirst();
    if (const AppWindowEntry* e = entry(id)) {
      store(e->copyWith({.lifecycleState = AppWindowLifecycleState::attached, .viewId = std::optional<qint64>(viewId)}));
      mapView(viewId, id);
      return;
    }
  }
  const AppWindowEntry placeholder = placeholderFor(viewId);
  store(placeholder);
  mapView(viewId, placeholder.windowId());
}

AppWindowEntry AppWindowRegistry::placeholderFor(qint64 viewId) const {
  return AppWindowEntry(kPlaceholderPrefix + QString::number(viewId), AppWindowSceneType::placeholder,
                        tr(QStringLiteral("idle_window")), Value::map(), AppWindowLifecycleState::attached, viewId);
}

}  // namespace kw
