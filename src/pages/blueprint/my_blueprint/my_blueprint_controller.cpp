#include "pages/blueprint/my_blueprint/my_blueprint_controller.h"

#include "common/i18n/translation.h"

namespace kw {

QCoro::Task<void> MyBlueprintController::createBlankBlueprint(QString name) {
  auto creating = editor_->createBlueprintWithLoading(std::move(name), tr(QStringLiteral("creating_blueprint")));
  co_await std::move(creating);
}

QCoro::Task<void> MyBlueprintController::createByTemplate(BlueprintTemplate blueprintTemplate, QString name) {
  const LifetimeGuard guard = lifetime_.guard();
  auto creating = editor_->createBlueprintWithLoading(std::move(name), tr(QStringLiteral("creating_blueprint")),
                                                      std::move(blueprintTemplate));
  co_await std::move(creating);
  if (!guard) co_return;
  switchBottomTab(MyBlueprintBottomTab::blueprint);
}

}  // namespace kw
