#pragma once

#include "shell/shortcuts/command_context.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace kw {

// A named command ("order.create", "chart.zoom_in"). The handler's result is
// ignored; canExecute, when present, may veto a run.
struct CommandDefinition {
  using Handler = std::function<QCoro::Task<void>(CommandContext)>;
  using Guard = std::function<bool(const CommandContext&)>;

  QString id;
  Handler handler;
  Guard canExecute;  // empty: always allowed
};

}  // namespace kw
