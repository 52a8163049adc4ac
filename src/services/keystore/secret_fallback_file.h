#pragma once

#include "services/keystore/secure_key_store.h"

#include <QString>

namespace kw {

// The file that stands in for the keyring where none answers and the
// environment allows it (KWELT_SECRET_FALLBACK=1): a JSON object from entry
// name to text, mode 0600, in a folder of mode 0700 that lies outside the
// support folder holding the database. Written atomically.
//
// A folder or file that is a symlink or belongs to another user is refused;
// a file that cannot be read or parsed fails the read, so that a damaged
// file never passes for "no such entry". Every refusal of what is there
// names its path as a DamagedFileError (a failed read carries it as
// damagedFile); a file that cannot be created or written is a plain Error.
class SecretFallbackFile {
 public:
  explicit SecretFallbackFile(QString path);

  // "secrets.json" in AppSupportPaths::configDirectory().
  static QString defaultPath();

  const QString& path() const { return path_; }

  SecureStoreRead read(const QString& entry) const;
  // Throw Error when the file cannot be written; removing from a missing
  // file or a missing entry changes nothing.
  void write(const QString& entry, const QString& value);
  void remove(const QString& entry);

 private:
  QString path_;
};

}  // namespace kw
