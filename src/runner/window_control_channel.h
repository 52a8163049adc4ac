#pragma once

#include "engine/ui_engine.h"
#include "foundation/method_channel.h"

#include <QPointer>

namespace kw {

class MainWindow;

// Creates "jov_view/window_control" on the messenger of the registrar
// "WindowControlChannel" of the main window's view and answers it. The
// handler holds the main window weakly; the channel object is not kept.
void registerWindowControlChannel(MainWindow& window, EngineView& view);

// Answers one call on a later turn of the event loop: null for every call
// once the main window is gone; otherwise the methods of the channel (the
// current window is the main window, other windows are named by their view
// id; null for commands, a boolean for queries, a missing window or view id
// skips a command and makes a query false) and "not implemented" for any
// other name.
void handleWindowControlCall(const QPointer<MainWindow>& window, const MethodCall& call, MethodResult result);

}  // namespace kw
