#pragma once

#include "bench_application.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/blueprint_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace kw::bench {

// The blueprint editor's controller over real services, its files in a
// temporary folder, with one document open and active.
struct BlueprintEditorRig {
  explicit BlueprintEditorRig(const BlueprintDocumentPtr& document) {
    ensureApplication();
    ServiceRegistry::instance().reset();
    mounts = std::make_unique<BlueprintTradeMountService>();
    runtime = std::make_unique<BlueprintLiveRuntimeManager>(*mounts);
    BlueprintControllerOptions options;
    const QString folder = dir.path();
    options.workspaceFolder = [folder]() -> QCoro::Task<QString> { co_return QString(folder); };
    options.syncBundledTemplates = [](QString) -> QCoro::Task<void> { co_return; };
    options.defaultExecutionAccountKey = [] { return QString(); };
    options.candleIntervalSetting = [] { return QString(); };
    editor = std::make_unique<BlueprintController>(*runtime, *mounts, std::move(options));
    editor->workspaceService().replaceAll({document}, {{document->id(), QDir(folder).filePath("bp_bench.json")}});
    editor->state().activeBlueprintId.set(document->id());
  }
  ~BlueprintEditorRig() {
    drain();
    editor->onClose();
    editor.reset();
    runtime.reset();
    mounts.reset();
    ServiceRegistry::instance().reset();
  }
  BlueprintEditorRig(const BlueprintEditorRig&) = delete;
  BlueprintEditorRig& operator=(const BlueprintEditorRig&) = delete;

  // Lets the writes the edits started finish.
  static void drain() { QCoreApplication::processEvents(); }

  QTemporaryDir dir;
  std::unique_ptr<BlueprintTradeMountService> mounts;
  std::unique_ptr<BlueprintLiveRuntimeManager> runtime;
  std::unique_ptr<BlueprintController> editor;
};

}  // namespace kw::bench
