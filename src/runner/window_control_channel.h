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
// once the main window is gone; otherwise the current-window methods act on
// the main window (null for actions, a boolean for queries) and any other
// name answers "not implemented".
void handleWindowControlCall(const QPointer<MainWindow>& window, const MethodCall& call, MethodResult result);

}  // namespace kw
