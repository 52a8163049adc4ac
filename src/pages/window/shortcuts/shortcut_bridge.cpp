#include "pages/window/shortcuts/shortcut_bridge.h"

#include "shell/shortcuts/command_service.h"

namespace kw {

void ShortcutBridgeHandlers::set(Map handlers) {
  handlers_ = std::make_shared<const Map>(std::move(handlers));
  if (isRegistered<CommandService>()) CommandService::to().notifyChanged();
}

bool ShortcutBridgeHandlers::canExecute(const QString& commandId) const { return handlers_->contains(commandId); }

QCoro::Task<void> ShortcutBridgeHandlers::execute(QString commandId) const {
  // Copies: a page that installs new handlers while this action awaits
  // must not destroy the action under it.
  const std::shared_ptr<const Map> handlers = handlers_;
  auto it = handlers->constFind(commandId);
  if (it == handlers->constEnd()) co_return;
  const Action action = it.value();
  co_await action();
}

}  // namespace kw
