#include "runner/deep_link_forwarder.h"

#include "foundation/diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kw {
namespace {

const QString kSocketName = QStringLiteral("kwelt-deep-link");
// Only a second launch waits, and only for a local socket on this machine.
constexpr int kForwardTimeoutMs = 2000;

// The folder when it is a real directory owned by us that nobody else may
// enter; created with 0700 when missing.
QString privateFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0) return {};
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) return {};
  return path;
}

}  // namespace

QString deepLinkSocketPath() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
    return QDir(runtime).filePath(kSocketName);
  }
  const QString own = privateFolder(QDir(QDir::tempPath()).filePath(QStringLiteral("kwelt-") +
                                                                     QString::number(::getuid())));
  return own.isEmpty() ? QString() : QDir(own).filePath(kSocketName);
}

QStringList deepLinkArguments(const QStringList& args) {
  QStringList links;
  for (const QString& arg : args) {
    const QString text = arg.trimmed();
    if (text.startsWith(QLatin1String("kwelt:"), Qt::CaseInsensitive)) links.push_back(text);
  }
  return links;
}

bool forwardLaunch(const QString& socketPath, const QStringList& links) {
  if (socketPath.isEmpty()) return false;
  // A launch without links still comes to the running instance: its window
  // comes forward, and no second instance opens the same data folder.
  const QStringList lines = links.isEmpty() ? QStringList{QString()} : links;
  bool answered = false;
  for (const QString& link : lines) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kForwardTimeoutMs)) return answered;
    answered = true;
    QByteArray line = link.toUtf8() + '\n';
    if (line.size() > kMaxForwardedLinkLineBytes || link.contains(QLatin1Char('\n'))) {
      // The link itself is outside input and is not printed.
      debugPrint(QStringLiteral("[deep-link][forward] a link that is not one line of at most %1 bytes is not "
                                "forwarded")
                     .arg(kMaxForwardedLinkLineBytes - 1));
      line = "\n";
    }
    socket.write(line);
    socket.waitForBytesWritten(kForwardTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kForwardTimeoutMs);
  }
  return answered;
}

}  // namespace kw
