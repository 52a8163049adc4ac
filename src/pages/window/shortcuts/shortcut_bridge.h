#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace kw {

// The handler map of one shortcut bridge: the actions a page installed for
// the commands of its scope. It is replaced as a whole, never edited.
class ShortcutBridgeHandlers {
 public:
  using Action = std::function<QCoro::Task<void>()>;
  using Map = QHash<QString, Action>;

  // Replaces the map, then tells the command service so that command
  // availability is looked at again.
  void set(Map handlers);
  bool canExecute(const QString& commandId) const;
  // Runs the installed action and awaits it; nothing when none is installed.
  QCoro::Task<void> execute(QString commandId) const;
  // The installed map (unmodifiable).
  std::shared_ptr<const Map> handlers() const { return handlers_; }

 private:
  std::shared_ptr<const Map> handlers_ = std::make_shared<const Map>();
};

namespace detail {

// The static face every bridge shows; Bridge::state() holds its one map.
template <class Bridge>
class ShortcutBridge {
 public:
  using Action = ShortcutBridgeHandlers::Action;
  using Handlers = ShortcutBridgeHandlers::Map;

  static void setHandlers(Handlers handlers) { Bridge::state().set(std::move(handlers)); }
  static bool canExecute(const QString& commandId) { return Bridge::state().canExecute(commandId); }
  static QCoro::Task<void> execute(QString commandId) { return Bridge::state().execute(std::move(commandId)); }
  static std::shared_ptr<const Handlers> handlers() { return Bridge::state().handlers(); }
};

}  // namespace detail

}  // namespace kw
