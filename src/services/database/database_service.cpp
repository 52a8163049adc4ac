#include "services/database/database_service.h"

#include "common/utils/app_support_paths.h"
#include "foundation/errors.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace kw {
namespace {

const QRegularExpression& separatorRuns() {
  static const QRegularExpression re(QStringLiteral("[/\\\\]+"));
  return re;
}

bool isSeparator(QChar c) { return c == u'/' || c == u'\\'; }

bool isDotPart(const QString& part) { return part == QLatin1String(".") || part == QLatin1String(".."); }

void refusePath(const QString& path) {
  throw Error(QStringLiteral("[database][path-refused] ") + path +
              QStringLiteral(" does not name a folder inside the data folder"));
}

// The database holds the accounts and their orders: it is its owner's alone.
// Made before SQLite opens it, whose journal files take the file's mode;
// files of earlier versions are tightened.
void makeOwnerOnly(const QString& file) {
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const QString path = file + QLatin1String(suffix);
    if (QFileInfo::exists(path)) AppSupportPaths::restrictToOwner(path);
  }
}

}  // namespace

DatabaseService::DatabaseService() : database_(std::make_unique<db::AppDatabase>(&DatabaseService::openConnection)) {}

DatabaseService::~DatabaseService() = default;

void DatabaseService::onClose() { database_->close(); }

// ---- Folders ---------------------------------------------------------------

QString DatabaseService::joinPathSegments(const QStringList& segments) {
  QStringList kept;
  for (const QString& s : segments) {
    const QString t = s.trimmed();
    if (!t.isEmpty()) kept << t;
  }
  if (kept.isEmpty()) return {};
  QString result = kept.first();
  for (qsizetype i = 1; i < kept.size(); ++i) {
    QString part = kept[i];
    qsizetype from = 0;
    qsizetype to = part.size();
    while (from < to && isSeparator(part[from])) ++from;
    while (to > from && isSeparator(part[to - 1])) --to;
    part = part.mid(from, to - from);
    if (part.isEmpty()) continue;
    // A joined part only ever goes down from the folder before it.
    for (const QString& component : part.split(separatorRuns(), Qt::SkipEmptyParts)) {
      if (isDotPart(component)) refusePath(kept[i]);
    }
    if (!result.endsWith(u'/') && !result.endsWith(u'\\')) result += u'/';
    result += part;
  }
  return result;
}

bool DatabaseService::canWriteDirectory(const QString& folder) {
  return AppSupportPaths::canWriteDirectory(folder, kWriteProbeName);
}

QString DatabaseService::resolveDatabaseDirectory() {
  const QString primary = AppSupportPaths::dataDirectory();
  if (canWriteDirectory(primary)) return primary;
  // The fallback is the per-user private temporary folder, never a shared one.
  const std::optional<QString> privateTemp = AppSupportPaths::privateTempDirectory();
  if (!privateTemp) {
    throw Error(QStringLiteral("[database] neither the data folder nor a private temporary folder can be used"));
  }
  return joinPathSegments({*privateTemp, QStringLiteral("data")});
}

QString DatabaseService::ensureDataSubdirectoryNow(const QString& relativePath) {
  const QString trimmed = relativePath.trimmed();
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  if (!trimmed.isEmpty() && (isSeparator(trimmed.front()) || drive.match(trimmed).hasMatch())) refusePath(trimmed);
  QStringList parts;
  for (const QString& p : trimmed.split(separatorRuns(), Qt::SkipEmptyParts)) {
    const QString t = p.trimmed();
    if (t.isEmpty()) continue;
    if (isDotPart(t)) refusePath(trimmed);
    parts << t;
  }
  const QString dataFolder = resolveDatabaseDirectory();
  if (!QDir().mkpath(dataFolder)) throw Error(QStringLiteral("[database] cannot create the folder ") + dataFolder);
  // The text of the path says nothing about where it leads: a symbolic link
  // inside the data folder may point anywhere. Walk it one folder at a time,
  // resolving what exists and creating only the missing rest.
  const QString root = QFileInfo(dataFolder).canonicalFilePath();
  if (root.isEmpty()) throw Error(QStringLiteral("[database] cannot resolve the folder ") + dataFolder);
  const auto inside = [&root](const QString& canonical) {
    return canonical == root || canonical.startsWith(root + u'/');
  };
  QString target = dataFolder;
  for (const QString& part : parts) {
    target = joinPathSegments({target, part});
    const QFileInfo info(target);
    if (info.exists() || info.isSymLink()) {
      const QString canonical = info.canonicalFilePath();
      if (canonical.isEmpty() || !inside(canonical)) refusePath(trimmed);
      if (!info.isDir()) throw Error(QStringLiteral("[database] not a folder: ") + target);
      continue;
    }
    if (!QDir().mkdir(target)) throw Error(QStringLiteral("[database] cannot create the folder ") + target);
    if (!inside(QFileInfo(target).canonicalFilePath())) refusePath(trimmed);
  }
  return target;
}

// Every awaited call below is made into a named task first: g++ 12 destroys
// some temporaries of a co_await expression twice.

QCoro::Task<QString> DatabaseService::resolveDataDirectory() {
  auto task = database_->runDetached<QString>([] { return resolveDatabaseDirectory(); });
  co_return co_await std::move(task);
}

QCoro::Task<QString> DatabaseService::ensureDataSubdirectory(QString relativePath) {
  auto task = database_->runDetached<QString>([relativePath] { return ensureDataSubdirectoryNow(relativePath); });
  co_return co_await std::move(task);
}

QCoro::Task<void> DatabaseService::ensureBlueprintWorkspaceDirectories() {
  for (const char* folder : {"blueprint", "blueprint/template", "blueprint/market"}) {
    auto task = ensureDataSubdirectory(QString::fromLatin1(folder));
    co_await std::move(task);
  }
}

// ---- Connection ----------------------------------------------------------

std::unique_ptr<SQLite::Database> DatabaseService::openConnection() {
  const QString folder = resolveDatabaseDirectory();
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("[database] cannot create the folder ") + folder);
  const QString file = joinPathSegments({folder, kDatabaseFileName});
  makeOwnerOnly(file);
  auto db = std::make_unique<SQLite::Database>(QFile::encodeName(file).toStdString(),
                                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  try {
    db->exec("PRAGMA foreign_keys = ON;");
    db->exec("PRAGMA journal_mode = WAL;");
    db->exec("PRAGMA busy_timeout = 5000;");
    // Reads the schema, so that a damaged one shows here, where the file is known.
    db->exec("SELECT count(*) FROM sqlite_master;");
  } catch (const SQLite::Exception& e) {
    db::throwIfDamaged(e, file);
    throw;
  }
  return db;
}

QCoro::Task<void> DatabaseService::init() {
  for (const char* statement : {"PRAGMA foreign_keys = ON;", "PRAGMA journal_mode = WAL;", "PRAGMA busy_timeout = 5000;"}) {
    auto task = database_->run<void>([statement](SQLite::Database& db) { db.exec(statement); });
    co_await std::move(task);
  }
  co_await database_->ensureCoreTablesExist();
  co_await ensureBlueprintWorkspaceDirectories();
  co_await syncBundledBlueprintTemplates();
  co_await initFavoritesTable();
  co_await initBlueprintLiveOrdersTable();
  co_await initConfigDefaults();
  co_await initOrderConfigDefaults();
}

}  // namespace kw
