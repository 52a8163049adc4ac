#include "services/system/market_package_files.h"

#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/models/blueprint_runtime_bundle.h"
#include "blueprint_core/models/blueprint_sem_ver.h"
#include "blueprint_core/services/blueprint_bundle_plan_check.h"
#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/sha256.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

namespace kw {

bool MarketFileOperations::writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size() && file.flush();
}

bool MarketFileOperations::exists(const QString& path) { return QFileInfo::exists(path); }

bool MarketFileOperations::rename(const QString& from, const QString& to) { return QFile::rename(from, to); }

bool MarketFileOperations::remove(const QString& path) { return QFile::remove(path); }

MarketFileOperations& MarketFileOperations::standard() {
  static MarketFileOperations operations;
  return operations;
}

namespace market_package {
namespace {

const QString kSuffix = QStringLiteral(".blueprint");

QString firstNotEmpty(std::initializer_list<QString> texts) {
  for (const QString& text : texts) {
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return {};
}

QString sha256Hex(const QByteArray& bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finishHex();
}

// The workspace documents directly in the folder, each read once; files
// that cannot be read or decoded are passed over.
template <typename Visit>
void forEachWorkspaceDocument(const QString& folder, Visit visit) {
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return;
  const qint64 cap = BlueprintPackageLimits{}.maxJsonBytes;
  for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
    if (!info.filePath().toLower().endsWith(kSuffix)) continue;
    QFile file(info.filePath());
    if (file.size() > cap || !file.open(QIODevice::ReadOnly)) continue;
    try {
      const BlueprintDocumentPtr document = BlueprintFileCodecService::decodeDocumentBytes(file.readAll());
      if (document) visit(info, *document);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

QString resolveExtensionPid(const MarketPackageExtension& extension) {
  return firstNotEmpty({extension.pid, extension.id});
}

QString sanitizeFileName(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c)) c = u'_';
  }
  static const QRegularExpression space(QStringLiteral("\\s+"));
  out.replace(space, QStringLiteral(" "));
  return out.trimmed();
}

QString buildDownloadFileName(const MarketPackageDownloadInfo& info, const MarketPackageExtension& extension) {
  const QString pid = resolveExtensionPid(extension);
  const QString name = sanitizeFileName(firstNotEmpty({info.title, extension.name, pid}));
  const QString version = sanitizeFileName(firstNotEmpty({info.version, extension.version}));
  QString fileName = name + u'-' + sanitizeFileName(pid);
  if (!version.isEmpty()) fileName += QStringLiteral("-v") + version;
  return fileName + kSuffix;
}

QString joinPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QSet<QString> extensionKeys(const BlueprintDocument& document) {
  static const QStringList kMembers = {
      QStringLiteral("marketExtendId"), QStringLiteral("market_extend_id"), QStringLiteral("extendId"),
      QStringLiteral("extend_id"),      QStringLiteral("marketExtendPid"),  QStringLiteral("market_extend_pid"),
      QStringLiteral("extendPid"),      QStringLiteral("extend_pid"),       QStringLiteral("pid")};
  QSet<QString> keys;
  if (const QString id = document.id().trimmed(); !id.isEmpty()) keys.insert(id);
  const Value& metadata = document.metadata();
  if (!metadata.isMap()) return keys;
  for (const QString& member : kMembers) {
    const Value value = metadata.value(member);
    if (value.isNull()) continue;
    if (const QString text = textForm(value).trimmed(); !text.isEmpty()) keys.insert(text);
  }
  return keys;
}

QSet<QString> workspaceIds(const QStringList& folders) {
  // Only the ids count here, so each file is parsed but not built into a
  // document; a file that parses counts its id as taken.
  QSet<QString> ids;
  const qint64 cap = BlueprintPackageLimits{}.maxJsonBytes;
  for (const QString& folder : folders) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) continue;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
      if (!info.filePath().toLower().endsWith(kSuffix)) continue;
      QFile file(info.filePath());
      if (file.size() > cap || !file.open(QIODevice::ReadOnly)) continue;
      const json::ParseResult parsed = json::parseMembers(
          file.readAll(), [](std::string_view key, const void*) { return key == "id" || key == "blueprint"; });
      if (!parsed.ok() || !parsed.value.isMap()) continue;
      const Value nested = parsed.value.value(QStringLiteral("blueprint"));
      const Value id = (nested.isMap() ? nested : parsed.value).value(QStringLiteral("id"));
      if (const QString text = id.isNull() ? QString() : textForm(id).trimmed(); !text.isEmpty()) ids.insert(text);
    }
  }
  return ids;
}

QString resolveTargetId(const QSet<QString>& takenIds, const QString& extendPid, const QString& packageId,
                        const QString& packageHash, const QString& preserveBlueprintId) {
  if (const QString kept = preserveBlueprintId.trimmed(); !kept.isEmpty()) return kept;
  const QString pid = extendPid.trimmed();
  const QString package = packageId.trimmed();
  QStringList candidates;
  if (!pid.isEmpty()) candidates << QStringLiteral("market_") + pid;
  if (!package.isEmpty()) candidates << QStringLiteral("market_") + package;
  candidates << package << pid;
  for (const QString& candidate : candidates) {
    if (!candidate.isEmpty() && !takenIds.contains(candidate)) return candidate;
  }
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]+"));
  QString base = firstNotEmpty({pid, package, QStringLiteral("blueprint")});
  base.replace(unsafe, QStringLiteral("_"));
  const QString stem = QStringLiteral("market_") + base + u'_' + packageHash.left(12);
  if (!takenIds.contains(stem)) return stem;
  for (int n = 1;; ++n) {
    const QString numbered = stem + u'_' + QString::number(n);
    if (!takenIds.contains(numbered)) return numbered;
  }
}

bool validateDocument(const BlueprintDocumentPtr& document) {
  const Value& metadata = document->metadata();
  const Value bundle = metadata.isMap() ? metadata.value(QStringLiteral("runtimeBundle")) : Value();
  if (bundle.isMap()) {
    try {
      const CompiledBlueprint plan = BlueprintRuntimeBundle::fromJson(bundle).toCompiledBlueprint();
      if (const std::optional<QString> problem = checkBundlePlan(plan, BlueprintNodeCatalog::instance())) {
        debugPrint(QStringLiteral("[extension][package] runtime bundle refused: ") + *problem);
        return false;
      }
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  const bool compiledOnly =
      metadata.isMap() && ((metadata.value(QStringLiteral("sourceAvailable")).isBool() &&
                            !metadata.value(QStringLiteral("sourceAvailable")).toBool()) ||
                           textForm(metadata.value(QStringLiteral("packageType"))) == QStringLiteral("runtime"));
  if (compiledOnly) return false;
  BlueprintCompilerService compiler(BlueprintNodeCatalog::instance());
  return compiler.compile(document).ok;
}

QString downloadedAtText(qint64 epochUs) {
  const qint64 micros = ((epochUs % 1'000'000) + 1'000'000) % 1'000'000;
  const QDateTime local = QDateTime::fromSecsSinceEpoch((epochUs - micros) / 1'000'000).toLocalTime();
  const QString seconds = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  if (micros % 1000 != 0) return seconds + u'.' + QStringLiteral("%1").arg(micros, 6, 10, QChar(u'0'));
  return seconds + u'.' + QStringLiteral("%1").arg(micros / 1000, 3, 10, QChar(u'0'));
}

void deletePreviousMarketBlueprintFiles(const QString& marketFolder, const QSet<QString>& keys, const QString& keepPath,
                                        MarketFileOperations& files) {
  if (keys.isEmpty()) return;
  const QString kept = QFileInfo(keepPath).absoluteFilePath();
  forEachWorkspaceDocument(marketFolder, [&](const QFileInfo& info, const BlueprintDocument& document) {
    if (info.absoluteFilePath() == kept || !extensionKeys(document).intersects(keys)) return;
    if (!files.remove(info.filePath())) {
      debugPrint(QStringLiteral("[extension][package] older copy not deleted: ") + info.fileName());
    }
  });
}

std::optional<WriteResult> writeMarketBlueprintWorkspaceFile(const QByteArray& bytes, bool upgrade,
                                                             const QString& marketFolder,
                                                             const MarketPackageDownloadInfo& info,
                                                             const MarketPackageExtension& extension,
                                                             const QString& preserveBlueprintId, qint64 nowUs,
                                                             MarketFileOperations& files) {
  BlueprintDocumentPtr document;
  QString extendPid;
  try {
    const BlueprintDocumentPtr package = BlueprintFileCodecService::decodeDocumentBytes(bytes);
    if (!package) return std::nullopt;
    extendPid = firstNotEmpty({info.pid, resolveExtensionPid(extension)});
    const QString packageId = package->id().trimmed();
    QSet<QString> taken;
    if (preserveBlueprintId.trimmed().isEmpty()) {
      // Market files count too: a fresh install never takes an installed id.
      taken = workspaceIds({QFileInfo(QDir::cleanPath(marketFolder)).path(), marketFolder});
    }
    const QString packageHash = sha256Hex(bytes);
    const QString targetId = resolveTargetId(taken, extendPid, packageId, packageHash, preserveBlueprintId);
    const QString versionText =
        firstNotEmpty({info.version, extension.latestAvailableVersion, extension.version, package->version()});
    Value metadata = package->metadata().isMap() ? package->metadata() : Value::map();
    if (!packageId.isEmpty() && packageId != targetId) {
      metadata.insert(QStringLiteral("marketOriginalBlueprintId"), packageId);
    }
    metadata.insert(QStringLiteral("marketExtendId"), extension.id.trimmed());
    metadata.insert(QStringLiteral("marketExtendPid"), extendPid);
    metadata.insert(QStringLiteral("marketVersion"), versionText);
    metadata.insert(QStringLiteral("marketPackageHash"), packageHash);
    metadata.insert(QStringLiteral("marketDownloadedAt"), downloadedAtText(nowUs));
    BlueprintDocument::Changes changes;
    changes.id = targetId;
    changes.version =
        BlueprintSemVer::isValid(versionText) ? BlueprintSemVer::normalize(Value(versionText)) : package->version();
    changes.metadata = metadata;
    document = package->copyWith(changes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!validateDocument(document)) return std::nullopt;

  const QString target = joinPath(marketFolder, buildDownloadFileName(info, extension));
  const QString download = target + QStringLiteral(".download");
  if (!files.writeFile(download, json::write(document->toJson(), {.indent = 2}))) return std::nullopt;
  QString backup;
  if (files.exists(target)) {
    backup = target + QStringLiteral(".backup_") + QString::number(nowUs);
    if (!files.rename(target, backup)) return std::nullopt;
  }
  if (!files.rename(download, target)) {
    if (!backup.isEmpty() && !files.rename(backup, target)) {
      debugPrint(QStringLiteral("[extension][package] older copy left aside: ") + QFileInfo(backup).fileName());
    }
    return std::nullopt;
  }
  // The new file is in place: what follows only tidies up.
  if (!backup.isEmpty() && files.exists(backup) && !files.remove(backup)) {
    debugPrint(QStringLiteral("[extension][package] backup not deleted: ") + QFileInfo(backup).fileName());
  }
  if (upgrade) {
    QSet<QString> keys;
    for (const QString& key : {extension.id.trimmed(), extension.pid.trimmed(), extendPid}) {
      if (!key.isEmpty()) keys.insert(key);
    }
    deletePreviousMarketBlueprintFiles(marketFolder, keys, target, files);
  }
  return WriteResult{target, document};
}

}  // namespace market_package
}  // namespace kw
