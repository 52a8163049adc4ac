// Identity of market records, the display-data cache and the merges of
// install state and detail data into the lists and the selection.
#include "pages/main/controllers/extension_controller.h"

#include "blueprint_core/models/blueprint_document.h"
#include "common/utils/value_readers.h"

#include <QSet>

#include <algorithm>

namespace kw {

namespace {

const QString kIdKind = QStringLiteral("id:");
const QString kPidKind = QStringLiteral("pid:");

// The metadata members that name an extension's id, then its pid, as the
// installer and older packages write them.
const QStringList& idMetadataKeys() {
  static const QStringList keys{QStringLiteral("marketExtendId"), QStringLiteral("market_extend_id"),
                                QStringLiteral("extendId"), QStringLiteral("extend_id")};
  return keys;
}
const QStringList& pidMetadataKeys() {
  static const QStringList keys{QStringLiteral("marketExtendPid"), QStringLiteral("market_extend_pid"),
                                QStringLiteral("extendPid"), QStringLiteral("extend_pid"), QStringLiteral("pid")};
  return keys;
}

QString metadataText(const BlueprintDocument& document, const QString& key) {
  const Value* found = document.metadata().find(key);
  return found ? value_readers::valueText(*found).trimmed() : QString();
}

void appendUnique(QStringList& keys, const QString& key) {
  if (!key.isEmpty() && !keys.contains(key)) keys << key;
}

}  // namespace

QString ExtensionController::idIdentityKey(const QString& id) {
  const QString trimmed = id.trimmed();
  return trimmed.isEmpty() ? QString() : kIdKind + trimmed;
}

QString ExtensionController::pidIdentityKey(const QString& pid) {
  const QString trimmed = pid.trimmed();
  return trimmed.isEmpty() ? QString() : kPidKind + trimmed;
}

QStringList ExtensionController::extensionIdentityKeys(const MarketExtension& record) {
  QStringList keys;
  appendUnique(keys, idIdentityKey(record.id));
  appendUnique(keys, pidIdentityKey(record.pid));
  return keys;
}

bool ExtensionController::isExtensionIdentityMatched(const MarketExtension& record, const QString& key) {
  const QString trimmed = key.trimmed();
  return !trimmed.isEmpty() && extensionIdentityKeys(record).contains(trimmed);
}

bool ExtensionController::isSameExtension(const MarketExtension& a, const MarketExtension& b) {
  for (const QString& key : extensionIdentityKeys(b)) {
    if (isExtensionIdentityMatched(a, key)) return true;
  }
  return false;
}

QList<MarketExtension> ExtensionController::mergeExtensionSources(const QList<MarketExtension>& first,
                                                                  const QList<MarketExtension>& second) {
  // Two records are the same extension exactly when they share a key.
  QList<MarketExtension> merged;
  merged.reserve(first.size() + second.size());
  QSet<QString> taken;
  for (const QList<MarketExtension>* source : {&first, &second}) {
    for (const MarketExtension& item : *source) {
      const QStringList keys = extensionIdentityKeys(item);
      if (std::any_of(keys.cbegin(), keys.cend(), [&](const QString& key) { return taken.contains(key); })) continue;
      for (const QString& key : keys) taken.insert(key);
      merged << item;
    }
  }
  return merged;
}

QStringList ExtensionController::blueprintDocumentExtensionKeys(const BlueprintDocument& document) {
  QStringList keys;
  for (const QString& key : idMetadataKeys()) appendUnique(keys, idIdentityKey(metadataText(document, key)));
  for (const QString& key : pidMetadataKeys()) appendUnique(keys, pidIdentityKey(metadataText(document, key)));
  if (keys.isEmpty()) {
    appendUnique(keys, idIdentityKey(document.id()));
    appendUnique(keys, pidIdentityKey(document.id()));
  }
  return keys;
}

bool ExtensionController::blueprintDocumentMatchesExtension(const BlueprintDocument& document,
                                                            const MarketExtension& extension) {
  const QStringList wanted = extensionIdentityKeys(extension);
  for (const QString& key : blueprintDocumentExtensionKeys(document)) {
    if (wanted.contains(key)) return true;
  }
  return false;
}

QString ExtensionController::blueprintDocumentMarketVersion(const BlueprintDocument& document) {
  return ExtensionService::_firstNotEmptyString({metadataText(document, QStringLiteral("marketVersion")),
                                                 metadataText(document, QStringLiteral("market_version")),
                                                 document.version()});
}

// ---- Display data -------------------------------------------------------------

void ExtensionController::cacheExtensionDisplayData(const QList<MarketExtension>& records) {
  for (const MarketExtension& record : records) {
    for (const QString& key : extensionIdentityKeys(record)) displayDataCache_.insert(key, record);
  }
}

std::optional<MarketExtension> ExtensionController::cachedExtensionDisplayData(const MarketExtension& record) const {
  for (const QString& key : extensionIdentityKeys(record)) {
    const auto found = displayDataCache_.constFind(key);
    if (found != displayDataCache_.cend()) return *found;
  }
  return std::nullopt;
}

MarketExtension ExtensionController::hydrateExtensionDisplayData(const MarketExtension& record) const {
  const std::optional<MarketExtension> cached = cachedExtensionDisplayData(record);
  if (!cached) return record;
  return cached->copyWith({.currentVersion = record.currentVersion,
                           .enabled = record.enabled,
                           .installed = record.installed,
                           .installedAt = record.installedAt});
}

// ---- Merges into the lists and the selection ------------------------------------

MarketExtension ExtensionController::mergeInstalledState(const MarketExtension& record) const {
  for (const MarketExtension& item : state_.installedExtensions.items()) {
    if (!item.installed || !isSameExtension(item, record)) continue;
    return record.copyWith({.currentVersion = item.currentVersion,
                            .enabled = item.enabled,
                            .installed = true,
                            .installedAt = item.installedAt});
  }
  return record;
}

namespace {

void replaceFirstSame(ObservableList<MarketExtension>& list, const MarketExtension& record) {
  const std::vector<MarketExtension>& items = list.items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!ExtensionController::isSameExtension(items[i], record)) continue;
    list.update([&](std::vector<MarketExtension>& edited) { edited[i] = record; });
    return;
  }
}

const MarketExtension* firstSame(const std::vector<MarketExtension>& items, const MarketExtension& record) {
  for (const MarketExtension& item : items) {
    if (ExtensionController::isSameExtension(item, record)) return &item;
  }
  return nullptr;
}

}  // namespace

void ExtensionController::replaceMarketItem(const MarketExtension& record) {
  replaceFirstSame(state_.marketExtensions, record);
}

void ExtensionController::replaceInstalledItem(const MarketExtension& record) {
  replaceFirstSame(state_.installedExtensions, record);
}

void ExtensionController::refreshSelectedFromLatestList() {
  const std::optional<MarketExtension>& selected = state_.selectedExtension.current();
  if (!selected) return;
  const MarketExtension* latest = firstSame(state_.marketExtensions.items(), *selected);
  if (!latest) latest = firstSame(state_.installedExtensions.items(), *selected);
  if (!latest) return;
  state_.selectedExtension.set(mergeSelectedDetailData(*selected, *latest));
}

MarketExtension ExtensionController::mergeSelectedDetailData(const MarketExtension& selected,
                                                             const MarketExtension& latest) {
  MarketExtensionVersionInfo version = latest.latestVersion;
  if (version.detailed.trimmed().isEmpty() && !selected.latestVersion.detailed.trimmed().isEmpty()) {
    version.detailed = selected.latestVersion.detailed;
  }
  const QString detail = selected.detail.trimmed().isEmpty() ? latest.detail.trimmed() : selected.detail;
  return latest.copyWith({.detail = detail, .latestVersion = version});
}

}  // namespace kw
