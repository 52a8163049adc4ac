// Installed extensions as the local workspace has them: the market
// documents become a snapshot, their install state is laid over every shown
// record, and the installed panel joins the service's list with them.
#include "pages/main/controllers/extension_controller.h"

#include "blueprint_core/models/blueprint_document.h"
#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "pages/blueprint/index/controller/blueprint_controller.h"

#include <QDateTime>

namespace kw {

using detail::LocalExtensionInstallInfo;
using detail::LocalExtensionSnapshot;

namespace {

// The first non-blank of the metadata members, trimmed; "" when none.
QString firstMetadataText(const BlueprintDocument& document, const QStringList& keys) {
  QStringList texts;
  texts.reserve(keys.size());
  for (const QString& key : keys) {
    const Value* found = document.metadata().find(key);
    texts << (found ? value_readers::valueText(*found) : QString());
  }
  return ExtensionService::_firstNotEmptyString(texts);
}

QString localIsoText(qint64 epochMs) {
  return epochMs > 0 ? QDateTime::fromMSecsSinceEpoch(epochMs).toString(Qt::ISODateWithMs) : QString();
}

QList<MarketExtension> listOf(const std::vector<MarketExtension>& items) {
  return QList<MarketExtension>(items.begin(), items.end());
}

std::vector<MarketExtension> vectorOf(const QList<MarketExtension>& items) {
  return std::vector<MarketExtension>(items.begin(), items.end());
}

}  // namespace

QCoro::Task<LocalExtensionSnapshot> ExtensionController::localInstalledExtensionSnapshot() {
  if (!blueprintControllerOrNull()) co_return LocalExtensionSnapshot{};
  const LifetimeGuard guard = lifetime_.guard();
  try {
    auto rescan = blueprintControllerOrNull()->refreshBlueprintWorkspaceFromDisk();
    co_await std::move(rescan);
  } catch (...) {
    co_return LocalExtensionSnapshot{};
  }
  // The editor may have gone while its files were read.
  BlueprintController* editor = guard ? blueprintControllerOrNull() : nullptr;
  if (!editor) co_return LocalExtensionSnapshot{};

  LocalExtensionSnapshot snapshot;
  QList<MarketExtension> locals;
  for (const BlueprintDocumentPtr& document : editor->marketBlueprints()) {
    const QStringList keys = blueprintDocumentExtensionKeys(*document);
    if (keys.isEmpty()) continue;
    const LocalExtensionInstallInfo info{blueprintDocumentMarketVersion(*document), localIsoText(document->updatedAtMs())};
    for (const QString& key : keys) snapshot.installInfoByKey.insert(key, info);
    locals << marketExtensionFromLocalBlueprint(*document, *editor, info);
  }
  snapshot.extensions = mergeExtensionSources(locals, {});
  co_return snapshot;
}

MarketExtension ExtensionController::marketExtensionFromLocalBlueprint(const BlueprintDocument& document,
                                                                       const BlueprintController& editor,
                                                                       const LocalExtensionInstallInfo& info) const {
  const auto meta = [&](std::initializer_list<const char*> keys) {
    QStringList names;
    for (const char* key : keys) names << QString::fromLatin1(key);
    return firstMetadataText(document, names);
  };
  const auto first = [](const QStringList& texts) { return ExtensionService::_firstNotEmptyString(texts); };

  MarketExtension record;
  record.pid = first({meta({"marketExtendPid", "market_extend_pid", "extendPid", "extend_pid", "pid"}), document.id()});
  record.id = first({meta({"marketExtendId", "market_extend_id", "extendId", "extend_id"}), record.pid, document.id()});
  record.title = first({meta({"title"}), editor.blueprintDisplayName(document), document.name(), record.pid, record.id});
  record.describe = meta({"describe", "description"});
  record.detail = record.describe;
  record.authorName = meta({"authorName", "author_name", "author"});
  record.version = first({info.marketVersion, document.version()});
  record.currentVersion = record.version;
  const QString updated = first({meta({"update_time", "updated_at"}), info.installedAt});
  record.updateTime = updated;
  record.updatedAt = updated;
  record.market = first({meta({"projectMarketScope", "marketScope", "market", "marketType"}), QStringLiteral("all")});
  const Value* thumbnails = document.metadata().find(QStringLiteral("thumbnails"));
  record.thumbnails = thumbnails ? value_readers::valueText(*thumbnails) : QString();
  record.mode = QStringLiteral("blueprint");
  record.categoryTitle = tr(QStringLiteral("local"));
  record.authorInfo = MarketExtensionAuthorInfo{record.authorName, false};
  record.latestVersion.version = record.version;
  record.latestVersion.updatedAt = updated;
  record.installed = true;
  record.enabled = true;
  record.installedAt = info.installedAt;
  return record;
}

std::optional<LocalExtensionInstallInfo> ExtensionController::localInstallInfoForExtension(
    const MarketExtension& record, const QHash<QString, LocalExtensionInstallInfo>& installInfoByKey) {
  for (const QString& key : extensionIdentityKeys(record)) {
    const auto found = installInfoByKey.constFind(key);
    if (found != installInfoByKey.cend()) return *found;
  }
  return std::nullopt;
}

QList<MarketExtension> ExtensionController::applyLocalInstalledState(
    const QList<MarketExtension>& records, const QHash<QString, LocalExtensionInstallInfo>& installInfoByKey) const {
  QList<MarketExtension> applied;
  applied.reserve(records.size());
  for (const MarketExtension& record : records) {
    const MarketExtension hydrated = hydrateExtensionDisplayData(record);
    const std::optional<LocalExtensionInstallInfo> info = localInstallInfoForExtension(hydrated, installInfoByKey);
    if (!info) {
      applied << hydrated.copyWith({.currentVersion = QString(), .installed = false, .installedAt = QString()});
      continue;
    }
    applied << hydrated.copyWith(
        {.currentVersion = ExtensionService::_firstNotEmptyString({info->marketVersion, hydrated.currentVersion, hydrated.version}),
         .installed = true,
         .installedAt = ExtensionService::_firstNotEmptyString({info->installedAt, hydrated.installedAt})});
  }
  return applied;
}

void ExtensionController::refreshInstalledPanelState(bool keepSelection, const LocalExtensionSnapshot& snapshot,
                                                     const QList<MarketExtension>& records) {
  state_.installedExtensions.assign(vectorOf(applyLocalInstalledState(records, snapshot.installInfoByKey)));
  if (keepSelection) refreshSelectedFromLatestList();
}

void ExtensionController::applyInstalledPanelSources(bool keepSelection, const LocalExtensionSnapshot& snapshot) {
  refreshInstalledPanelState(keepSelection, snapshot, mergeExtensionSources(serverInstalledExtensions_, snapshot.extensions));
}

void ExtensionController::applyLocalExtensionSnapshot(const LocalExtensionSnapshot& snapshot, bool keepSelection) {
  applyInstalledPanelSources(false, snapshot);
  state_.marketExtensions.assign(vectorOf(applyLocalInstalledState(marketList(), snapshot.installInfoByKey)));
  if (keepSelection) refreshSelectedFromLatestList();
}

QList<MarketExtension> ExtensionController::marketList() const { return listOf(state_.marketExtensions.items()); }

}  // namespace kw
