#pragma once

// The strategies' persistent key-value store: one JSON object of
// "<blueprint id>::<key>" entries in the user's home folder, shared by all
// blueprints. Paper and live runs share the one file store on the UI
// thread: a write changes its map at once, and the host writes the file
// after the step (flush). Backtests and debug replays get a run-local store
// that starts empty and never touches the file, so a replay cannot
// overwrite a live strategy's values.

#include "foundation/value.h"

#include <QString>

#include <optional>

namespace kw {

// What a node reports after a write: the map holds the value; `message` is
// the translated status text.
struct BlueprintPersistentWriteResult {
  bool saved = false;  // the file store is healthy: the value reaches the file after the step
  QString message;
};

struct BlueprintPersistentSaveResult {
  bool ok = true;
  QString error;  // translated; empty when ok
};

class BlueprintPersistentStore {
 public:
  // The file store at `path` (defaultPath() for the application), read on
  // first use.
  explicit BlueprintPersistentStore(QString path);
  // A store of one run: empty at start, never read from or written to a file.
  static BlueprintPersistentStore runLocal();

  // $HOME/.zevadov/blueprint/persistent_kv.json, or without a usable HOME
  // blueprint_persistent_kv.json in the working directory.
  static QString defaultPath();
  // "<context.blueprintId, else global>::<key parameter, else last_signal>".
  static QString entryName(const Value& runtimeState, const Value& keyParam);

  bool isRunLocal() const { return path_.isEmpty(); }
  const QString& path() const { return path_; }

  // The entry, also when it holds null; none when absent.
  std::optional<Value> read(const QString& name);
  // Sets the entry to the value made JSON-safe.
  BlueprintPersistentWriteResult write(const QString& name, const Value& value);
  const ValueMap& entries();

  // Writes the whole map atomically when a write is pending (a run-local
  // store never writes). An unreadable file found at load is moved aside
  // first; when that fails nothing is written.
  BlueprintPersistentSaveResult flush();
  bool hasPendingWrite() const { return pending_; }

 private:
  BlueprintPersistentStore() = default;
  void load();
  BlueprintPersistentSaveResult fail(const QString& reason);

  QString path_;
  ValueMap entries_;
  bool loaded_ = false;
  bool damaged_ = false;  // the file could not be read as an object
  bool pending_ = false;
  QString lastSaveError_;  // the reason the last save failed; empty when it did not
};

}  // namespace kw
