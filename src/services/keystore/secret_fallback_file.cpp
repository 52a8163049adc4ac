/*
 * Stores secrets as one JSON object in a file that only its owner may read or write, inside a
 * folder with the same limit. Each operation loads the whole map afresh, with owner, kind and mode
 * checked on the way, and a change writes the whole map back. Nothing is cached between calls.
 * Problems with what is already on disk are thrown as DamagedFileError with the path, and read
 * turns errors into a failed answer where write and remove let them through.
 */
#include "services/keystore/secret_fallback_file.h"

#include "common/utils/app_support_paths.h"

#include "foundation/damaged_file_error.h"
#include "foundation/errors.h"
#include "foundation/json_reader.h"
#include "foundation/json_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

const QString kRefused = QStringLiteral("the secret fallback file is refused: ");

[[noreturn]] void refuse(const QString& what) { throw Error(kRefused + what); }

// Something is at path that we cannot use or must not trust; only moving it
// aside mends that. Creating and writing fail with a plain Error.
[[noreturn]] void distrust(const QString& path, const QString& what) {
  throw DamagedFileError(path, kRefused + path + what);
}

// lstat of path: false when it does not exist; refuses symlinks, the wrong
// kind and other owners, and tightens a mode that lets others in.
bool inspect(const QString& path, bool folder) {
  const QByteArray native = QFile::encodeName(path);
  struct stat st {};
  // lstat looks at a link itself and not at its target, which is what lets the symlink check below
  // see one.
  if (::lstat(native.constData(), &st) != 0) {
    if (errno == ENOENT) return false;
    distrust(path, QStringLiteral(" cannot be inspected"));
  }
  if (S_ISLNK(st.st_mode)) distrust(path, QStringLiteral(" is a symlink"));
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) distrust(path, QStringLiteral(" has the wrong kind"));
  if (st.st_uid != ::geteuid()) distrust(path, QStringLiteral(" belongs to another user"));
  const mode_t wanted = folder ? kFolderMode : kFileMode;
  // The mask keeps the nine permission bits: a file with mode 0644 differs from 0600 and is
  // changed, one already at 0600 is left alone. The mode must match exactly, so 0400 is also set
  // to 0600.
  if ((st.st_mode & 0777) != wanted && ::chmod(native.constData(), wanted) != 0) {
    distrust(path, QStringLiteral(" cannot be made private"));
  }
  return true;
}

void ensureFolder(const QString& folder) {
  const QString parent = QFileInfo(folder).absolutePath();
  if (!QDir().mkpath(parent)) refuse(parent + QStringLiteral(" cannot be created"));
  const QByteArray native = QFile::encodeName(folder);
  // An existing folder is fine here, because the inspection below checks it whether it is new or
  // old.
  if (::mkdir(native.constData(), kFolderMode) != 0 && errno != EEXIST) {
    refuse(folder + QStringLiteral(" cannot be created"));
  }
  inspect(folder, true);
}

// The entries; empty when there is no file yet. Throws when the file is
// there but cannot be trusted or read.
ValueMap load(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  // The folder is checked before the file in it, and a missing one simply means there are no
  // entries yet.
  if (!inspect(folder, true)) return {};
  if (!inspect(path, false)) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) distrust(path, QStringLiteral(" cannot be read"));
  const json::ParseResult parsed = json::parse(file.readAll());
  if (!parsed.ok() || !parsed.value.isMap()) distrust(path, QStringLiteral(" cannot be parsed"));
  return parsed.value.asMap();
}

void save(const QString& path, ValueMap entries) {
  ensureFolder(QFileInfo(path).absolutePath());
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failure before that
  // leaves the previous secrets intact.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) refuse(path + QStringLiteral(" cannot be written"));
  // Set before any content is written, so the secrets never sit in a file with wider permissions.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray text = json::write(Value(std::move(entries)));
  if (file.write(text) != text.size() || !file.commit()) refuse(path + QStringLiteral(" cannot be written"));
  inspect(path, false);
}

}  // namespace

SecretFallbackFile::SecretFallbackFile(QString path) : path_(std::move(path)) {}

QString SecretFallbackFile::defaultPath() { return AppSupportPaths::configDirectory() + QStringLiteral("/secrets.json"); }

SecureStoreRead SecretFallbackFile::read(const QString& entry) const {
  try {
    const ValueMap entries = load(path_);
    auto it = entries.find(entry);
    // A value that is not a string counts as not found, not as damage.
    if (it == entries.end() || !it->second.isString()) return SecureStoreRead::notFound();
    return SecureStoreRead::found(it->second.stringRef());
  } catch (const DamagedFileError& e) {
    return SecureStoreRead::failed(e.text(), e.path());
  } catch (const Error& e) {
    return SecureStoreRead::failed(e.text());
  }
}

void SecretFallbackFile::write(const QString& entry, const QString& value) {
  // The load comes first so that the other entries survive the rewrite; if it throws, the file on
  // disk is not overwritten.
  ValueMap entries = load(path_);
  entries[entry] = Value(value);
  save(path_, std::move(entries));
}

void SecretFallbackFile::remove(const QString& entry) {
  ValueMap entries = load(path_);
  // Without such an entry nothing is saved, so a removal never creates the folder or the file.
  if (entries.erase(entry) == 0) return;
  save(path_, std::move(entries));
}

}  // namespace kw
