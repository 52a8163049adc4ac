#pragma once
// The blueprint editor's controller with one document open: no mounts, no
// file dialogs, its file writes into a temporary folder.
#include "bench_application.h"
#include "blueprint_app/services/blueprint_workspace_service.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager.h"
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "blueprint_app/services/mounts/blueprint_work_offload.h"
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace kw::bench {

// An add node "n<i>" at grid place i: twenty to a row.
inline BlueprintNodePtr gridAddNode(int i, const Value& params) {
  return BlueprintNodeInstance::create(QStringLiteral("n%1").arg(i), QStringLiteral("tool.add"),
                                       {(i % 20) * 260.0, (i / 20) * 120.0}, {}, params);
}

inline BlueprintDocumentPtr benchDocument(const QString& id, BlueprintNodeList nodes, BlueprintConnectionList wires) {
  return BlueprintDocument::create({.id = id,
                                    .name = QStringLiteral("Bench"),
                                    .version = QStringLiteral("1.0.0"),
                                    .updatedAtMs = 1'700'000'000'000,
                                    .nodes = std::move(nodes),
                                    .connections = std::move(wires)});
}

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
    // A write still on the shared pool makes its folder again: it ends
    // before the temporary folder is removed.
    drainGlobalPool();
    drain();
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
