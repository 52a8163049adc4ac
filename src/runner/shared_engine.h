#pragma once

#include "engine/ui_engine.h"

#include <QStringList>

namespace kw {

// The launch arguments the application's main(args) receives: the command
// line after the program name. The runner sets them before the engine exists.
void setLaunchArguments(const QStringList& args);
QStringList launchArguments();

// The entry point the shared engine runs: the application library's
// kweltMain unless replaced before the engine exists (tests run the runner
// without the application).
void setDefaultEntryPoint(UiEngine::EntryPoint entry);

// The one UI engine of the process, created on first use and never released:
// named "project", run with the default entry point, switched to several
// views, with the platform plugins registered. Later calls return it as is.
UiEngine& makeSharedEngine();

// Registers the seven platform plugins, each under a registrar keyed by its
// class name, in their fixed order.
void registerAppPlugins(UiEngine& engine);

}  // namespace kw
