// The scene of a running strategy mounted on the current account, symbol
// and market of a chart panel.
#include "common/utils/account_key_utils.h"
#include "common/values/app_constants.h"
#include "services/accounts/api_account_service.h"
#include "trading/chart_window/back_test_chart_visual_scene_builder.h"
#include "trading/chart_window/chart_strategy_scene_source.h"
#include "trading/chart_window/chart_window_model.h"

#include <algorithm>

namespace kw {
namespace {

QString mountSymbolKey(const QString& symbol) {
  QString key = symbol.trimmed().toUpper();
  key.remove(u'-').remove(u'/').remove(u'_');
  return key;
}

// A mount without an account belongs to every account; with one, never to
// "no account".
bool belongsToAccount(const ChartStrategyMount& mount, const QString& accountKey) {
  if (mount.accountKey.trimmed().isEmpty()) return true;
  if (accountKey.isEmpty()) return false;
  return AccountKeyUtils::keysReferToSameAccount(mount.accountKey, accountKey, mount.accountPlatform);
}

QString currentAccountKey() {
  ApiAccountService* accounts = tryFind<ApiAccountService>();
  if (!accounts) return {};
  const std::optional<Value> account = accounts->currentLoggedInAccount();
  return account ? AccountKeyUtils::resolve(*account) : QString();
}

}  // namespace

void ChartWindowModel::bindMountedScene() {
  ChartStrategySceneSource* source = tryFind<ChartStrategySceneSource>();
  if (!source) {
    visualController_.clear();
    return;
  }
  sceneWatcher_.release();
  source->tradeMounts().changes([this](const auto&) { syncMountedScene(); }, sceneWatcher_);
  source->runtimeSnapshots().changes([this](const auto&) { syncMountedScene(); }, sceneWatcher_);
  AppConstants::apiAccount().changes([this](const auto&) { syncMountedScene(); }, sceneWatcher_);
  syncMountedScene();
}

void ChartWindowModel::syncMountedScene() {
  QString mountId;
  const Value scene = resolveRunningScene(mountId);
  if (!scene.isMap() || scene.size() == 0) {
    visualController_.clear();
    sceneMountId_.clear();
    return;
  }
  // Another mount took the panel over without a stop: its scene starts anew,
  // and the limits it reaches are told again.
  if (mountId != sceneMountId_) visualController_.clear();
  sceneMountId_ = mountId;
  const KLineSeries candles = klines_.current();
  static const std::vector<KLineEntity> none;
  std::optional<JovVisualScenePtr> built = tryBuildChartVisualScene(
      scene, candles ? *candles : none, sceneFailures_, QStringLiteral("[Chart][%1]").arg(args_.symbol));
  if (built) visualController_.setScene(std::move(*built));
}

Value ChartWindowModel::resolveRunningScene(QString& mountId) const {
  ChartStrategySceneSource* source = tryFind<ChartStrategySceneSource>();
  if (!source) return {};
  const QString symbolKey = mountSymbolKey(args_.symbol);
  const QString marketKey =
      args_.type.trimmed().toLower() == QLatin1String("spot") ? QStringLiteral("spot") : QStringLiteral("futures");
  const QString accountKey = currentAccountKey();
  std::vector<ChartStrategyMount> candidates;
  for (const ChartStrategyMount& mount : source->tradeMounts().items()) {
    if (mount.running && belongsToAccount(mount, accountKey) && mountSymbolKey(mount.symbol) == symbolKey &&
        mount.marketType == marketKey) {
      candidates.push_back(mount);
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(), [](const ChartStrategyMount& a, const ChartStrategyMount& b) {
    return a.updatedAtMs > b.updatedAtMs;
  });
  const std::map<QString, ChartStrategyRuntime>& snapshots = source->runtimeSnapshots().current();
  for (const ChartStrategyMount& mount : candidates) {
    const auto snapshot = snapshots.find(mount.id);
    if (snapshot != snapshots.end() && snapshot->second.running) {
      mountId = mount.id;
      return snapshot->second.chartVisualScene;
    }
  }
  return {};
}

}  // namespace kw
