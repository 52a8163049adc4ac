#include "shell/shortcuts/command_service.h"

#include "foundation/diagnostics.h"
#include "foundation/errors.h"

namespace kw {

void CommandService::registerCommands(const std::vector<CommandDefinition>& definitions) {
  for (const CommandDefinition& d : definitions) commands_.insert_or_assign(d.id, d);
  notifyChanged();
}

QCoro::Task<bool> CommandService::executeCommand(QString commandId, QWidget* buildContext,
                                                 Value arguments) {
  auto it = commands_.find(commandId);
  if (it == commands_.end()) {
    debugPrint(QStringLiteral("Ignore unregistered command: ") + commandId);
    co_return false;
  }
  // A copy: re-registering the command while its handler awaits must not
  // destroy the handler under it.
  const CommandDefinition definition = it->second;
  CommandContext context{buildContext, arguments.isMap() ? arguments : Value::map()};
  if (definition.canExecute && !definition.canExecute(context)) co_return false;
  try {
    co_await definition.handler(context);
  } catch (...) {
    reportFrameworkError(FrameworkErrorDetails{
        std::current_exception(), {},
        QStringLiteral("while executing command \"") + commandId + u'"'});
    co_return false;
  }
  co_return true;
}

QStringList CommandService::commandIds() const {
  QStringList ids;
  for (const auto& [id, _] : commands_) ids.push_back(id);
  return ids;
}

const CommandDefinition* CommandService::command(const QString& id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace kw
