#pragma once

#include <QString>

#include <optional>

namespace kw {

// Where the terminal keeps the user's files. The settings file lies at the
// root of the support folder ("config.toml"), the database and the
// blueprint folders under its "data" folder; the secrets fallback file in
// the config folder.
//
//   support folder   $XDG_DATA_HOME/com.kwelt.desktop, by default
//                    $HOME/.local/share/com.kwelt.desktop (HOME unset: the
//                    current working folder instead of $HOME). A support
//                    folder made under the default before XDG_DATA_HOME
//                    named another place stays in use until it is moved.
//   data folder      <support folder>/data
//   config folder    $XDG_CONFIG_HOME/com.kwelt.desktop, by default
//                    $HOME/.config/com.kwelt.desktop
//   private fallback <system temp folder>/zevadov-<uid>, mode 0700, used for
//                    one run when the support folder cannot be written
//
// Nothing here is cached: every call reads the environment anew, so a test
// may change HOME or TMPDIR between calls.
class AppSupportPaths {
 public:
  static inline const QString kBundleIdentifier = QStringLiteral("com.kwelt.desktop");

  // The support folder, without a write test and without creating it.
  static QString supportDirectory();
  // supportDirectory() joined with "data"; not tested, not created.
  static QString dataDirectory();
  // The config folder, not created.
  static QString configDirectory();

  // The per-user private folder under the system temporary folder, created
  // with mode 0700 when missing. Refused (nullopt, with one diagnostic line)
  // when the name is taken by a symlink, by something that is not a folder,
  // or by a folder of another user. An existing folder of ours whose mode
  // lets others in is tightened to 0700 first.
  static std::optional<QString> privateTempDirectory();

  // Creates the folder with its parents, writes "probe" into probeFileName
  // inside it and deletes that file again. False on any failure; never
  // throws.
  static bool canWriteDirectory(const QString& folder, const QString& probeFileName);

  // Whether path lies inside privateTempDirectory()'s folder (files there
  // are made 0600 by their writers).
  static bool isInsidePrivateTemp(const QString& path);
  // Makes the file readable and writable by its owner only.
  static bool restrictToOwner(const QString& filePath);
  // Replaces the file as a whole with bytes, readable and writable by its
  // owner only (a file of another mode is tightened). Empty on success, else
  // why it failed.
  static QString writeOwnerOnlyFile(const QString& filePath, const QByteArray& bytes);

  // Tests: an explicit root that stands in for the support folder, or none
  // for the real one. Prefer ScopedAppSupportRoot.
  static void setRootOverride(std::optional<QString> root);
  static const std::optional<QString>& rootOverride();
};

// Points the support folder at root for the lifetime of the object and
// restores the previous override afterwards.
class ScopedAppSupportRoot {
 public:
  explicit ScopedAppSupportRoot(const QString& root);
  ~ScopedAppSupportRoot();
  ScopedAppSupportRoot(const ScopedAppSupportRoot&) = delete;
  ScopedAppSupportRoot& operator=(const ScopedAppSupportRoot&) = delete;

 private:
  std::optional<QString> previous_;
};

}  // namespace kw
