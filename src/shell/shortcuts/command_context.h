#pragma once

#include "foundation/value.h"

#include <QPointer>
#include <QWidget>

namespace kw {

// Where a command was triggered: the host widget (handlers open dialogs and
// windows from it) and the host's arguments, a text-keyed map.
struct CommandContext {
  QPointer<QWidget> buildContext;
  Value arguments = Value::map();
};

}  // namespace kw
