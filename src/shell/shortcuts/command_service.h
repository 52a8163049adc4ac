#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "foundation/value.h"
#include "shell/shortcuts/command_definition.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <tsl/ordered_map.h>

#include <vector>

class QWidget;

namespace kw {

// The process-wide table of commands, in registration order.
class CommandService : public Service {
 public:
  static CommandService& to() { return find<CommandService>(); }

  // Stores each definition under its id; a known id is replaced in place.
  // revision grows by one per call.
  void registerCommands(const std::vector<CommandDefinition>& definitions);

  // Runs a command. True when its handler ran to completion; false for an
  // unknown id, a guard that says no, or a failing handler (reported to the
  // framework error handler, never rethrown).
  QCoro::Task<bool> executeCommand(QString commandId, QWidget* buildContext, Value arguments = {});

  // Bumps revision; the shortcut bridges call it when they swap handlers.
  void notifyChanged() { revision_.set(revision_.current() + 1); }

  const ObservableValue<int>& revision() const { return revision_; }
  ObservableValue<int>& revision() { return revision_; }

  QStringList commandIds() const;
  const CommandDefinition* command(const QString& id) const;

 private:
  tsl::ordered_map<QString, CommandDefinition, QStringHasher> commands_;
  ObservableValue<int> revision_{0};
};

}  // namespace kw
