/*
 * Keeps named values in a map in memory and mirrors it to one JSON file. Reads and writes first go
 * through load(), which fills the map at most once; a write then only changes the map and marks it
 * pending, and flush() later puts the whole map on disk. A failed save stays pending and its
 * reason is remembered, so later writes report it until a flush succeeds. An empty path marks a
 * store that has no file.
 */
#include "blueprint_core/services/runtime/blueprint_persistent_store.h"

#include "blueprint_core/models/blueprint_runtime_state_keys.h"
#include "blueprint_core/services/runtime/runtime_values.h"
#include "common/i18n/translation.h"
#include "foundation/diagnostics.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"
#include "foundation/scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace kw {
BlueprintPersistentStore::BlueprintPersistentStore(QString path) : path_(std::move(path)) {}

BlueprintPersistentStore BlueprintPersistentStore::runLocal() {
  BlueprintPersistentStore store;
  // Marking it loaded keeps load() from trying to open the empty path.
  store.loaded_ = true;
  return store;
}

QString BlueprintPersistentStore::defaultPath() {
  // A HOME of blanks alone counts as unset.
  const QString home = qEnvironmentVariable("HOME").trimmed();
  if (!home.isEmpty()) return home + QStringLiteral("/.zevadov/blueprint/persistent_kv.json");
  return QDir::currentPath() + QStringLiteral("/blueprint_persistent_kv.json");
}

// Only null falls back: with no id and no key the name is "global::last_signal".
QString BlueprintPersistentStore::entryName(const Value& runtimeState, const Value& keyParam) {
  const Value id = runtimeState.value(runtime::keys::contextBlueprintId);
  const QString blueprint = id.isNull() ? QStringLiteral("global") : runtime::valueText(id);
  const QString key = keyParam.isNull() ? QStringLiteral("last_signal") : runtime::valueText(keyParam);
  return blueprint + QStringLiteral("::") + key;
}

void BlueprintPersistentStore::load() {
  if (loaded_) return;
  // Set before reading, so a missing or unreadable file is not tried again at each access.
  loaded_ = true;
  QFile file(path_);
  if (!file.exists()) return;
  json::ParseResult parsed;
  if (file.open(QIODevice::ReadOnly)) {
    parsed = json::parse(file.readAll());
  } else {
    parsed.error = file.errorString();
  }
  // Valid JSON that is not an object, such as a list, also counts as damaged.
  if (parsed.ok() && parsed.value.isMap()) {
    entries_ = std::as_const(parsed.value).asMap();
    return;
  }
  // Kept as it is until the first save moves it aside.
  damaged_ = true;
  debugPrint(QStringLiteral("[blueprint][persistent][unreadable] ") + QFileInfo(path_).fileName() +
             QStringLiteral(" reads as an empty store"));
}

const ValueMap& BlueprintPersistentStore::entries() {
  load();
  return entries_;
}

std::optional<Value> BlueprintPersistentStore::read(const QString& name) {
  load();
  const auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

BlueprintPersistentWriteResult BlueprintPersistentStore::write(const QString& name, const Value& value) {
  // Loading must come before the change: a later load would replace the map, and flush() writes
  // the map whole, so entries not yet read would be lost from the file.
  load();
  entries_[name] = runtime::jsonSafeValue(value);
  if (isRunLocal()) return {false, tr(QStringLiteral("blueprint_runtime_persistent_write_run_local"))};
  // Set even when an earlier save failed, so the next flush() tries again with this value
  // included.
  pending_ = true;
  if (!lastSaveError_.isEmpty()) {
    return {false, tr(QStringLiteral("blueprint_runtime_persistent_write_not_saved"),
                      {{QStringLiteral("error"), lastSaveError_}})};
  }
  return {true, tr(QStringLiteral("blueprint_runtime_persistent_write_success"))};
}

// Leaves `pending_` set, which is what makes the next flush() retry.
BlueprintPersistentSaveResult BlueprintPersistentStore::fail(const QString& reason) {
  lastSaveError_ = reason;
  debugPrint(QStringLiteral("[blueprint][persistent][save-failed] ") + reason);
  return {false, tr(QStringLiteral("blueprint_runtime_persistent_save_failed"),
                    {{QStringLiteral("path"), path_}, {QStringLiteral("error"), reason}})};
}

BlueprintPersistentSaveResult BlueprintPersistentStore::flush() {
  if (isRunLocal() || !pending_) return {};
  const QFileInfo info(path_);
  if (!QDir().mkpath(info.absolutePath())) return fail(QStringLiteral("the folder cannot be created"));
  if (damaged_ && QFileInfo::exists(path_)) {
    const QString aside = info.absolutePath() + QStringLiteral("/persistent_kv.invalid.") +
                          QString::number(clock().nowMs()) + QStringLiteral(".json");
    // QFile::rename never overwrites an existing file, so a name already taken fails the save and
    // leaves both files as they were.
    if (!QFile::rename(path_, aside)) return fail(QStringLiteral("the unreadable file cannot be kept aside"));
    debugPrint(QStringLiteral("[blueprint][persistent][invalid] kept the unreadable file aside as ") +
               QFileInfo(aside).fileName());
  }
  // Cleared before the write: if that fails, the retry has no damaged file left to move.
  damaged_ = false;
  QSaveFile file(path_);
  const QByteArray text = json::write(Value(entries_));
  // A short write skips commit(), and QSaveFile then drops its temporary file, leaving the
  // previous contents in place.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    return fail(file.errorString());
  }
  pending_ = false;
  lastSaveError_.clear();
  return {};
}

}  // namespace kw
