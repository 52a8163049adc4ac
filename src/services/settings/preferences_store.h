#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace kw {

// Small settings the terminal keeps outside the settings file: one JSON
// object from key to text in "preferences.json" at the root of the support
// folder, written atomically.
//
//   {"jov_view_auth_user_info": "{\"email\":\"a@b.c\",\"uid\":7}"}
//
// A file that cannot be parsed is kept aside as
// "preferences.invalid.<ms>.json" and reads as empty; a file that cannot be
// read or written makes the call throw Error.
class PreferencesStore {
 public:
  // The file is located anew at every call (tests move the support folder).
  explicit PreferencesStore(std::function<QString()> filePath = &PreferencesStore::defaultFilePath);

  static QString defaultFilePath();

  // None when the key is absent or holds no text.
  std::optional<QString> getString(const QString& key) const;
  void setString(const QString& key, const QString& value);
  // A missing key or file changes nothing.
  void remove(const QString& key);

 private:
  std::function<QString()> filePath_;
};

}  // namespace kw
