#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_request.h"

#include "blueprint_app/models/blueprint_trade_mount.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"
#include "pages/window/blueprint_trade_mount/blueprint_trade_mount_dialog.h"
#include "windowing/widgets/app_window_scene_scope.h"

namespace kw {

QString normalizeMountSymbol(const QString& symbol) {
  QString s = symbol.trimmed().toUpper();
  s.remove(u'-');
  s.remove(u'/');
  s.remove(u'_');
  return s;
}

QString normalizeMountMarketType(const QString& marketType) {
  return normalizeBlueprintTradeMountMarketTypeName(marketType);
}

bool blueprintSupportsMountMarket(const BlueprintDocument& document, const QString& marketType) {
  return blueprintSupportsTradeMountMarket(document, resolveBlueprintTradeMountMarketType(marketType));
}

QCoro::Task<void> openBlueprintTradeMountWindow(BlueprintTradeMountWindowRequest request) {
  const std::optional<BlueprintMountTarget>& target = request.target;
  auto open = BlueprintTradeMountDialog::openWindow(
      request.blueprintId, target ? target->marketType : QString(), request.parentWindowId,
      target ? target->interval : QString(), target ? target->chartWindowKey : QString(),
      target ? target->symbol : QString(), {.context = request.context.data()});
  co_await open;
}

QCoro::Task<void> requestBlueprintTradeMount(QPointer<QWidget> view, BlueprintController* editor, QString blueprintId,
                                             BlueprintMountTargetResolver target,
                                             BlueprintTradeMountWindowOpener opener) {
  if (!view || editor == nullptr) co_return;
  const std::optional<AppWindowEntry> window = AppWindowSceneScope::maybeOf(view);
  const QString parentWindowId = window ? window->windowId() : QString();
  auto compiled = editor->validateBlueprintTradeMountCompile(blueprintId);
  const bool ok = co_await compiled;
  if (!ok || !view) co_return;
  if (!opener) opener = openBlueprintTradeMountWindow;
  BlueprintTradeMountWindowRequest request{.blueprintId = std::move(blueprintId),
                                           .parentWindowId = parentWindowId,
                                           .target = target ? target() : std::nullopt,
                                           .context = view.data()};
  auto open = opener(std::move(request));
  co_await open;
}

}  // namespace kw
