#include "pages/blueprint/index/workspace/blueprint_workspace_files.h"

#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <random>

namespace kw::blueprint_workspace_files {

namespace {

bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<Value> parseObject(QByteArrayView text) {
  json::ParseResult parsed = json::parse(text);
  if (!parsed.ok() || !parsed.value.isMap()) return std::nullopt;
  return std::move(parsed.value);
}

qint64 modifiedMsOf(const QFileInfo& info) {
  const QDateTime modified = info.lastModified();
  return modified.isValid() ? modified.toMSecsSinceEpoch() : 0;
}

}  // namespace

bool isWorkspaceFile(const QString& path) { return path.toLower().endsWith(kFileSuffix); }

std::optional<QByteArray> extractLeadingJsonObject(QByteArrayView text) {
  qsizetype start = 0;
  // A byte-order mark counts as leading space, as text trimming takes it.
  if (text.size() >= 3 && text.first(3) == QByteArrayView("\xEF\xBB\xBF")) start = 3;
  while (start < text.size() && isLeadingSpace(text[start])) ++start;
  if (start >= text.size() || text[start] != '{') return std::nullopt;
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (qsizetype i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 1) return text.sliced(start, i - start + 1).toByteArray();
      --depth;
    }
  }
  return std::nullopt;
}

std::optional<Value> decodeWorkspaceJsonMap(QByteArrayView text) {
  json::ParseResult parsed = json::parse(text);
  if (parsed.ok()) {
    if (!parsed.value.isMap()) return std::nullopt;
    return std::move(parsed.value);
  }
  const std::optional<QByteArray> leading = extractLeadingJsonObject(text);
  if (!leading) return std::nullopt;
  return parseObject(*leading);
}

BlueprintDocumentPtr decodeWorkspaceDocument(QByteArrayView bytes) {
  if (bytes.size() > BlueprintPackageLimits{}.maxJsonBytes) return nullptr;
  const std::optional<Value> object = decodeWorkspaceJsonMap(bytes);
  if (!object) return nullptr;
  const Value& wrapped = object->get(QStringLiteral("blueprint"));
  try {
    return BlueprintDocument::fromJson(wrapped.isMap() ? wrapped : *object);
  } catch (...) {
    return nullptr;
  }
}

QByteArray encodeWorkspaceDocument(const BlueprintDocument& document) {
  return json::write(document.toJson(), {.indent = 2});
}

QString generateWorkspaceFileName(qint64 micros) {
  std::mt19937_64 generator(static_cast<std::uint64_t>(micros));
  const std::uint64_t n = generator() % 900000 + 100000;
  return QString::number(micros) + u'_' + QString::number(n) + kFileSuffix;
}

bool hasMarketExtensionMetadata(const BlueprintDocument& document) {
  static const std::array<QString, 9> keys{
      QStringLiteral("marketExtendId"), QStringLiteral("market_extend_id"),  QStringLiteral("extendId"),
      QStringLiteral("extend_id"),      QStringLiteral("marketExtendPid"),   QStringLiteral("market_extend_pid"),
      QStringLiteral("extendPid"),      QStringLiteral("extend_pid"),        QStringLiteral("pid")};
  const Value& metadata = document.metadata();
  for (const QString& key : keys) {
    const Value* found = metadata.find(key);
    if (found != nullptr && !found->isNull() && !textForm(*found).trimmed().isEmpty()) return true;
  }
  return false;
}

QString resolvedPath(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QFileInfo info(absolute);
  if (info.exists()) return info.canonicalFilePath();
  const QString parent = info.path();
  if (parent == absolute) return absolute;
  const QString base = resolvedPath(parent);
  return base.endsWith(u'/') ? base + info.fileName() : base + u'/' + info.fileName();
}

bool isInsideFolder(const QString& path, const QString& folder) {
  ResolvedPathCache once;
  return once.isInsideFolder(path, folder);
}

QString ResolvedPathCache::resolve(const QString& path) {
  const auto found = resolved_.constFind(path);
  if (found != resolved_.constEnd()) return *found;
  // A bound, not a policy: a long session's paths stay well below it.
  if (resolved_.size() >= 4096) resolved_.clear();
  const QString resolved = resolvedPath(path);
  resolved_.insert(path, resolved);
  return resolved;
}

bool ResolvedPathCache::isInsideFolder(const QString& path, const QString& folder) {
  const QString resolved = resolve(path);
  QString resolvedFolder = resolve(folder);
  if (resolved == resolvedFolder) return true;
  if (!resolvedFolder.endsWith(u'/')) resolvedFolder += u'/';
  return resolved.startsWith(resolvedFolder);
}

std::vector<WorkspaceFileEntry> listWorkspaceFiles(const std::vector<QString>& folders, bool read) {
  std::vector<WorkspaceFileEntry> entries;
  for (const QString& folder : folders) {
    const QDir dir(folder);
    if (!dir.exists()) continue;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
      if (!isWorkspaceFile(info.filePath())) continue;
      entries.push_back({info.filePath(), modifiedMsOf(info), nullptr});
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const WorkspaceFileEntry& a, const WorkspaceFileEntry& b) { return a.modifiedMs > b.modifiedMs; });
  if (!read) return entries;
  const qint64 cap = BlueprintPackageLimits{}.maxJsonBytes;
  for (WorkspaceFileEntry& entry : entries) {
    QFile file(entry.path);
    if (file.size() > cap || !file.open(QIODevice::ReadOnly)) continue;
    entry.document = decodeWorkspaceDocument(file.readAll());
  }
  return entries;
}

std::optional<QString> setFileAside(const QString& path, qint64 nowMs) {
  const QString base = path + QStringLiteral(".conflict-") + QString::number(nowMs);
  QString target = base;
  for (int n = 2; QFileInfo::exists(target); ++n) target = base + u'-' + QString::number(n);
  if (!QFile::rename(path, target)) return std::nullopt;
  return target;
}

QString fileNameFromPath(const QString& path) {
  static const QRegularExpression separators(QStringLiteral("[/\\\\]+"));
  const QStringList segments = path.split(separators, Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : segments.last();
}

QString fileBaseName(const QString& path) {
  const QString name = fileNameFromPath(path);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot <= 0 ? name : name.left(dot);
}

bool hasTemplateSuffix(const QString& name) {
  const QString lower = name.toLower();
  return lower.endsWith(QStringLiteral(".kbpz")) || lower.endsWith(QStringLiteral(".json"));
}

bool isTemplateFile(const QString& path) {
  const QString name = fileNameFromPath(path);
  return !name.isEmpty() && !name.startsWith(u'.') && hasTemplateSuffix(name);
}

}  // namespace kw::blueprint_workspace_files
