#include "services/settings/preferences_store.h"

#include "common/utils/app_support_paths.h"
#include "foundation/scheduler.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kw {
namespace {

// The stored map; empty when there is no file. A broken file is moved aside
// first, so that the next write does not overwrite it silently.
ValueMap load(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("the preferences cannot be read"));
  const json::ParseResult parsed = json::parse(file.readAll());
  file.close();
  if (parsed.ok() && parsed.value.isMap()) return parsed.value.asMap();
  const QFileInfo info(path);
  const QString aside = info.absolutePath() + QStringLiteral("/preferences.invalid.") +
                        QString::number(clock().nowMs()) + QStringLiteral(".json");
  if (!QFile::rename(path, aside)) throw Error(QStringLiteral("the broken preferences cannot be kept aside"));
  debugPrint(QStringLiteral("[preferences][invalid] kept the unreadable file aside as ") + info.fileName());
  return {};
}

void save(const QString& path, ValueMap entries) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    throw Error(QStringLiteral("the preferences folder cannot be created"));
  }
  // For the owner only, as the settings file beside it.
  if (!AppSupportPaths::writeOwnerOnlyFile(path, json::write(Value(std::move(entries)))).isEmpty()) {
    throw Error(QStringLiteral("the preferences cannot be written"));
  }
}

}  // namespace

PreferencesStore::PreferencesStore(std::function<QString()> filePath) : filePath_(std::move(filePath)) {}

QString PreferencesStore::defaultFilePath() {
  return AppSupportPaths::supportDirectory() + QStringLiteral("/preferences.json");
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
  const ValueMap entries = load(filePath_());
  auto it = entries.find(key);
  if (it == entries.end() || !it->second.isString()) return std::nullopt;
  return it->second.stringRef();
}

void PreferencesStore::setString(const QString& key, const QString& value) {
  const QString path = filePath_();
  ValueMap entries = load(path);
  entries[key] = Value(value);
  save(path, std::move(entries));
}

void PreferencesStore::remove(const QString& key) {
  const QString path = filePath_();
  ValueMap entries = load(path);
  if (entries.erase(key) == 0) return;
  save(path, std::move(entries));
}

}  // namespace kw
