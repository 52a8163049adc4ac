#pragma once

#include "foundation/observable.h"
#include "windowing/models/app_window_entry.h"
#include "windowing/models/app_window_open_request.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kw {

// The one table of windows: which window every engine view shows, which
// windows still wait for a view, and which views show nothing yet
// (placeholder entries). It never talks to the native side; the window
// manager owns it and calls it, the collection host listens to it. Every
// operation that changes something notifies once, at its end.
class AppWindowRegistry {
 public:
  static inline const QString kMainWindowId = QStringLiteral("main_window");
  static inline const QString kPlaceholderPrefix = QStringLiteral("placeholder_");

  // In insertion order.
  std::vector<AppWindowEntry> windows() const { return windows_; }
  // Entries still waiting for a view, oldest first.
  std::vector<AppWindowEntry> pendingWindows() const;
  std::optional<AppWindowEntry> findById(const QString& windowId) const;
  std::optional<AppWindowEntry> findByViewId(qint64 viewId) const;

  // A new pending entry, or the existing entry of the request's singleton
  // key (then nothing changes and nobody is notified).
  AppWindowEntry openWindow(const AppWindowOpenRequest& request);
  // A pending window takes the view made for it. False changes nothing.
  bool attachPendingWindowToView(qint64 viewId, const QString& windowId);
  // A known, non-pending window takes (again) a view held for it. False
  // when refused or already attached there; then nothing changes.
  bool reattachWindowToView(qint64 viewId, const QString& windowId);
  // Reconciles the table with the engine's current views.
  void syncViews(qint64 primaryViewId, const std::vector<qint64>& viewIds);
  // Removes a window; an attached one leaves a placeholder on its view.
  // Unknown ids and the main window are ignored.
  void closeWindow(const QString& windowId);
  void updateWindowTitle(const QString& windowId, const QString& title);
  void updateWindowArguments(const QString& windowId, const Value& arguments);

  // The view map in its order (view id, window id).
  const std::vector<std::pair<qint64, QString>>& viewWindowMap() const { return viewMap_; }
  QStringList pendingQueue() const { return pending_; }

  // Called after every change, synchronously.
  void listen(std::function<void()> listener, Lifetime& lifetime) { changed_.subscribe(std::move(listener), lifetime); }

 private:
  int indexOf(const QString& windowId) const;
  const AppWindowEntry* entry(const QString& windowId) const;
  // Replaces in place, or appends a new id at the end.
  void store(const AppWindowEntry& entry);
  void removeEntry(const QString& windowId);
  std::optional<QString> windowIdForView(qint64 viewId) const;
  void mapView(qint64 viewId, const QString& windowId);
  void unmapView(qint64 viewId);
  // Whether the view may be taken for windowId: free, already its own, or
  // held by an attached placeholder (which is then dropped).
  bool canTakeView(qint64 viewId, const QString& windowId) const;
  void dropPlaceholderOn(qint64 viewId, const QString& windowId);
  bool ensureMainWindowOnView(qint64 viewId);
  void attachSceneToNewView(qint64 viewId);
  AppWindowEntry placeholderFor(qint64 viewId) const;
  void notify() { changed_.emit(); }

  std::vector<AppWindowEntry> windows_;
  std::vector<std::pair<qint64, QString>> viewMap_;
  QStringList pending_;
  Signal<> changed_;
};

}  // namespace kw
