#pragma once

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "blueprint_core/models/blueprint_document.h"
#include "foundation/service_registry.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

class BlueprintLiveRuntimeManager;
class BlueprintTradeMountService;

// The blueprint editor's controller; the editor comes with a later issue.
// It is made with the runtime manager and mount service of the registry.
// Until the editor lands, everything that needs it answers that it is not
// available yet and reports no success; stopping a running strategy goes
// to the runtime manager, since a stop must never be unavailable. The
// members are virtual so that screens can be driven over another editor.
class BlueprintController : public Service {
 public:
  BlueprintController(BlueprintLiveRuntimeManager& runtimeManager, BlueprintTradeMountService& mountService)
      : runtimeManager_(&runtimeManager), mountService_(&mountService) {}

  BlueprintLiveRuntimeManager& runtimeManager() const { return *runtimeManager_; }
  BlueprintTradeMountService& mountService() const { return *mountService_; }

  // Loads the user's blueprint workspace once; there is none to load until
  // the editor comes.
  virtual QCoro::Task<void> ensureBlueprintWorkspaceLoaded(bool forceReload = false);

  // Trimmed metadata "displayName", else the trimmed name, else the
  // untitled name.
  virtual QString blueprintDisplayName(const BlueprintDocument& document) const;
  // The workspace's document with that id; null when there is none.
  virtual BlueprintDocumentPtr blueprintById(const QString& blueprintId) const;
  virtual bool canExportBlueprint(const QString& blueprintId) const;
  virtual QCoro::Task<void> exportBlueprint(QString blueprintId);
  virtual QCoro::Task<void> importBlueprint();
  virtual QCoro::Task<void> renameBlueprint(QString blueprintId, QString name);
  virtual QCoro::Task<void> deleteBlueprint(QString blueprintId);
  // Adds the blueprint's editor tab and makes it the active blueprint.
  virtual void openBlueprintTab(const QString& blueprintId);

  // True when the active blueprint compiles for a run; the failure is
  // reported here.
  virtual QCoro::Task<bool> validateBacktestLaunchCompile();
  // True when the blueprint compiles for mounting; the failure is reported
  // here.
  virtual QCoro::Task<bool> validateBlueprintTradeMountCompile(QString blueprintId);

  // The active blueprint's execution settings.
  virtual QString activeExecutionInterval() const;
  virtual QString activeExecutionMarketType() const;
  virtual QString activeExecutionContractMode() const;
  virtual double activeExecutionInitialCapital() const;
  virtual double activeExecutionMargin() const;
  virtual double activeExecutionLeverage() const;
  // The symbol of the blueprint's last replay; empty when none.
  virtual QString backtestChartSymbolFor(const QString& blueprintId) const;

  // Stores the mount (replacing the one with its id); true once stored.
  virtual QCoro::Task<bool> saveTradeMount(BlueprintTradeMount mount);
  // True once the stored mount runs.
  virtual QCoro::Task<bool> startTradeMount(QString mountId);
  virtual QCoro::Task<void> stopTradeMount(QString mountId);
  virtual QCoro::Task<void> reloadTradeMountBlueprint(QString mountId);
  virtual QCoro::Task<void> deleteTradeMount(QString mountId);

 private:
  BlueprintLiveRuntimeManager* runtimeManager_;
  BlueprintTradeMountService* mountService_;
};

}  // namespace kw
