#pragma once

#include "windowing/models/app_window_entry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kw {

// Makes a secondary window's entry available to everything inside it. The
// scene page is built below it; widgets that depend on the entry connect to
// entryChanged of the scope scopeOf() finds.
class AppWindowSceneScope : public QWidget {
  Q_OBJECT
 public:
  using PageBuilder = std::function<QWidget*(QWidget* parent, const AppWindowEntry& entry)>;

  AppWindowSceneScope(AppWindowEntry entry, PageBuilder builder, QWidget* parent = nullptr);

  const AppWindowEntry& entry() const { return entry_; }
  QWidget* page() const { return page_; }

  // Stores the new entry and, when it differs in what dependents read,
  // notifies them.
  void setEntry(AppWindowEntry entry);

  // Window id, scene, title, the entry itself (a replaced one, see
  // AppWindowEntry::revision()), container type, chrome or lifecycle state
  // differ.
  static bool updateShouldNotify(const AppWindowEntry& previous, const AppWindowEntry& next);

  // The nearest scope at or above context, or null.
  static AppWindowSceneScope* scopeOf(const QWidget* context);
  // Its entry, or none outside a secondary window.
  static std::optional<AppWindowEntry> maybeOf(const QWidget* context);
  // Its entry; throws kw::Error outside a secondary window.
  static AppWindowEntry of(const QWidget* context);

 Q_SIGNALS:
  void entryChanged(const kw::AppWindowEntry& entry);

 private:
  void buildPage();

  AppWindowEntry entry_;
  PageBuilder builder_;
  QPointer<QWidget> page_;
};

}  // namespace kw
