#pragma once

#include "foundation/observable.h"
#include "foundation/service_registry.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// The two tabs under the blueprint list.
enum class MyBlueprintBottomTab { blueprint, template_ };

// The blueprint list's controller. It keeps the list's bottom tab; every
// other operation is the editor controller's, forwarded unchanged.
class MyBlueprintController : public Service {
 public:
  explicit MyBlueprintController(BlueprintController& editor) : editor_(&editor) {}

  BlueprintController& editor() const { return *editor_; }

  ObservableValue<MyBlueprintBottomTab>& bottomTab() { return bottomTab_; }
  void switchBottomTab(MyBlueprintBottomTab tab) {
    if (tab != bottomTab_.current()) bottomTab_.set(tab);
  }
  ObservableList<BlueprintTemplate>& templateItems() { return editor_->blueprintTemplates(); }

  QCoro::Task<void> selectBlueprint(QString id) { return editor_->selectBlueprintWithLoading(std::move(id)); }
  QCoro::Task<void> createBlankBlueprint(QString name);
  // Ends on the blueprint tab.
  QCoro::Task<void> createByTemplate(BlueprintTemplate blueprintTemplate, QString name);
  QCoro::Task<void> exportBlueprint(QString id) { return editor_->exportBlueprint(std::move(id)); }
  QCoro::Task<void> deleteBlueprint(QString id) { return editor_->deleteBlueprint(std::move(id)); }
  QCoro::Task<void> renameBlueprint(QString id, QString name) {
    return editor_->renameBlueprint(std::move(id), std::move(name));
  }
  QCoro::Task<void> importBlueprint(QObject* context = nullptr) { return editor_->importBlueprint(context); }

 private:
  BlueprintController* editor_;
  ObservableValue<MyBlueprintBottomTab> bottomTab_{MyBlueprintBottomTab::blueprint};
  Lifetime lifetime_;
};

}  // namespace kw
