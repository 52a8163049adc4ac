#include "common/services/settings/app_support_paths.h"

#include "foundation/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QString privateTempPath() {
  return QDir::tempPath() + QStringLiteral("/zevadov-") + QString::number(static_cast<qulonglong>(geteuid()));
}

void refuse(const QString& path, const QString& why) {
  debugPrint(QStringLiteral("[paths][temp-refused] ") + path + QStringLiteral(" ") + why);
}

}  // namespace

QString AppSupportPaths::supportDirectory() {
  if (overrideSlot()) return *overrideSlot();
  return homeOrWorkingFolder() + QStringLiteral("/.local/share/") + kBundleIdentifier;
}

QString AppSupportPaths::dataDirectory() { return supportDirectory() + QStringLiteral("/data"); }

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

void AppSupportPaths::setRootOverride(std::optional<QString> root) { overrideSlot() = std::move(root); }

const std::optional<QString>& AppSupportPaths::rootOverride() { return overrideSlot(); }

ScopedAppSupportRoot::ScopedAppSupportRoot(const QString& root) : previous_(AppSupportPaths::rootOverride()) {
  AppSupportPaths::setRootOverride(root);
}

ScopedAppSupportRoot::~ScopedAppSupportRoot() { AppSupportPaths::setRootOverride(previous_); }

}  // namespace kw
