#include "runner/shared_engine.h"

#include "engine/engine_window.h"
#include "main.h"
#include "runner/plugins/auto_update_plugin.h"
#include "runner/plugins/file_selector_plugin.h"
#include "runner/plugins/package_info_plugin.h"
#include "runner/plugins/secure_storage_plugin.h"
#include "runner/plugins/shared_preferences_plugin.h"
#include "runner/plugins/window_frame_plugin.h"
#include "runner/plugins/zev_adov_chart_plugin.h"

namespace kw {
namespace {

QStringList& storedLaunchArguments() {
  static QStringList args;
  return args;
}

UiEngine::EntryPoint& storedEntryPoint() {
  static UiEngine::EntryPoint entry = &kweltMain;
  return entry;
}

}  // namespace

void setLaunchArguments(const QStringList& args) { storedLaunchArguments() = args; }
QStringList launchArguments() { return storedLaunchArguments(); }

void setDefaultEntryPoint(UiEngine::EntryPoint entry) { storedEntryPoint() = std::move(entry); }

UiEngine& makeSharedEngine() {
  // A function-local static: created once, on first use, and deliberately
  // leaked so that no view or channel outlives it at exit.
  static UiEngine* const engine = [] {
    // The runner's side of the messenger; the application talks on the other.
    auto* created = new UiEngine(QStringLiteral("project"), platformMessenger());
    UiEngine::setCurrent(created);
    // Secondary windows: a top-level window (a dialog for dialog kinds) per view.
    created->setWindowFactory(&createEngineWindow);
    created->run(storedEntryPoint(), storedLaunchArguments());
    created->enableMultiView();
    registerAppPlugins(*created);
    return created;
  }();
  return *engine;
}

void registerAppPlugins(UiEngine& engine) {
  AutoUpdatePlugin::registerWithRegistrar(engine.registrarForPlugin(QStringLiteral("AutoUpdatePlugin")));
  WindowFramePlugin::registerWithRegistrar(engine.registrarForPlugin(QStringLiteral("WindowFramePlugin")));
  FileSelectorPlugin::registerWithRegistrar(engine.registrarForPlugin(QStringLiteral("FileSelectorPlugin")));
  SecureStoragePlugin::registerWithRegistrar(engine.registrarForPlugin(QStringLiteral("SecureStoragePlugin")));
  ZevAdovChartPlugin::registerWithRegistrar(engine.registrarForPlugin(QStringLiteral("ZevAdovChartPlugin")));
  PackageInfoPlugin::registerWithRegistrar(engine.registrarForPlugin(QStringLiteral("PackageInfoPlugin")));
  SharedPreferencesPlugin::registerWithRegistrar(
      engine.registrarForPlugin(QStringLiteral("SharedPreferencesPlugin")));
}

}  // namespace kw
