#include "common/utils/app_support_paths.h"

#include "foundation/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

std::optional<QString>& overrideSlot() {
  static std::optional<QString> root;
  return root;
}

QString homeOrWorkingFolder() {
  const QByteArray home = qgetenv("HOME");
  if (!home.isEmpty()) return QString::fromLocal8Bit(home);
  return QDir::currentPath();
}

// An XDG base folder: the variable when it names an absolute path, else its
// default under the home folder.
QString xdgBaseFolder(const char* variable, const QString& defaultUnderHome) {
  const QString named = qEnvironmentVariable(variable);
  if (!named.isEmpty() && QDir::isAbsolutePath(named)) return QDir::cleanPath(named);
  return homeOrWorkingFolder() + defaultUnderHome;
}

QString privateTempPath() {
  return QDir::tempPath() + QStringLiteral("/zevadov-") + QString::number(static_cast<qulonglong>(geteuid()));
}

void refuse(const QString& path, const QString& why) {
  debugPrint(QStringLiteral("[paths][temp-refused] ") + path + QStringLiteral(" ") + why);
}

}  // namespace

QString AppSupportPaths::supportDirectory() {
  if (overrideSlot()) return *overrideSlot();
  const QString followed = xdgBaseFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")) + u'/' + kBundleIdentifier;
  // Earlier versions ignored XDG_DATA_HOME: their folder keeps the user's
  // settings, accounts and mounts until the user moves it.
  const QString earlier = homeOrWorkingFolder() + QStringLiteral("/.local/share/") + kBundleIdentifier;
  if (followed != earlier && !QFileInfo::exists(followed) && QFileInfo(earlier).isDir()) return earlier;
  return followed;
}

QString AppSupportPaths::dataDirectory() { return supportDirectory() + QStringLiteral("/data"); }

QString AppSupportPaths::configDirectory() {
  return xdgBaseFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + u'/' + kBundleIdentifier;
}

std::optional<QString> AppSupportPaths::privateTempDirectory() {
  const QString path = privateTempPath();
  const QByteArray native = QFile::encodeName(path);
  // mkdir is atomic: either we make the folder with our mode, or we look at
  // what someone else put there without following a link.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    refuse(path, QStringLiteral("cannot be created"));
    return std::nullopt;
  }
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) {
    refuse(path, QStringLiteral("cannot be inspected"));
    return std::nullopt;
  }
  if (S_ISLNK(st.st_mode)) {
    refuse(path, QStringLiteral("is a symlink"));
    return std::nullopt;
  }
  if (!S_ISDIR(st.st_mode)) {
    refuse(path, QStringLiteral("is not a folder"));
    return std::nullopt;
  }
  if (st.st_uid != geteuid()) {
    refuse(path, QStringLiteral("belongs to another user"));
    return std::nullopt;
  }
  if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
    refuse(path, QStringLiteral("cannot be made private"));
    return std::nullopt;
  }
  return path;
}

bool AppSupportPaths::canWriteDirectory(const QString& folder, const QString& probeFileName) {
  try {
    if (!QDir().mkpath(folder)) return false;
    const QString probe = folder + u'/' + probeFileName;
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write("probe") == 5;
    file.close();
    if (!written) {
      QFile::remove(probe);
      return false;
    }
    if (QFileInfo::exists(probe) && !QFile::remove(probe)) return false;
    return true;
  } catch (...) {
    return false;
  }
}

bool AppSupportPaths::isInsidePrivateTemp(const QString& path) {
  const QString root = QDir::cleanPath(privateTempPath()) + u'/';
  return QDir::cleanPath(path).startsWith(root);
}

bool AppSupportPaths::restrictToOwner(const QString& filePath) {
  return QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString AppSupportPaths::writeOwnerOnlyFile(const QString& filePath, const QByteArray& bytes) {
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // The new file takes the old one's mode, or the umask's: set before it replaces the old one.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
  if (!restrictToOwner(filePath)) return QStringLiteral("its mode cannot be set");
  return {};
}

void AppSupportPaths::setRootOverride(std::optional<QString> root) { overrideSlot() = std::move(root); }

const std::optional<QString>& AppSupportPaths::rootOverride() { return overrideSlot(); }

ScopedAppSupportRoot::ScopedAppSupportRoot(const QString& root) : previous_(AppSupportPaths::rootOverride()) {
  AppSupportPaths::setRootOverride(root);
}

ScopedAppSupportRoot::~ScopedAppSupportRoot() { AppSupportPaths::setRootOverride(previous_); }

}  // namespace kw
