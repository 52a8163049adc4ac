/*
 * Runs each keyring operation as one QtKeychain job, awaited as a coroutine, and turns the job's
 * error code into a KeyringAnswer. Failures that the operations don't settle themselves go through
 * one helper, which asks the session bus whether a keyring exists there. That tells a keyring that
 * failed from one that is absent, a difference the key store relies on to choose between reporting
 * an error and using its file.
 */
#include "services/keystore/qt_keychain_backend.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <qt6keychain/keychain.h>

#include <memory>

namespace kw {
namespace {

// Names under which a keyring can answer on the session bus.
const QStringList& keyringBusNames() {
  static const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                 QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
  return names;
}

struct JobDeleter {
  // The coroutine can resume from inside the job's own finished signal, so the job is left for the
  // event loop to delete and not destroyed while it is still emitting.
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <class J>
using JobPtr = std::unique_ptr<J, JobDeleter>;

template <class J>
JobPtr<J> makeJob(const QString& serviceName, const QString& entry) {
  JobPtr<J> job(new J(serviceName));
  // A QtKeychain job deletes itself after finishing by default; here JobPtr owns it, and its error
  // and text are still read after the wait.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);  // our own fallback decides where secrets may go in the clear
  job->setKey(entry);
  return job;
}

// Runs the job to its end. Jobs start on the next turn of the event loop, so
// the signal cannot come before we wait for it.
QCoro::Task<void> runJob(QKeychain::Job* job) {
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

QCoro::Task<QStringList> busNames(QDBusConnection bus, QString method) {
  const QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), method);
  QDBusPendingCallWatcher watcher(bus.asyncCall(call, 5000));
  // A reply that is already in is not waited for, as its signal may have passed. The call gives up
  // after 5000 ms and then counts as an error.
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  QDBusPendingReply<QStringList> reply = watcher;
  // An error becomes an empty list, so a bus that doesn't answer looks the same as one without
  // keyring names.
  co_return reply.isError() ? QStringList() : reply.value();
}

// A failed job: absent when no keyring could have answered.
QCoro::Task<KeyringAnswer> failureOf(const QKeychain::Job& job) {
  // The job is held by reference across the wait below, so the caller must keep it alive until
  // this task ends.
  const QString text = QStringLiteral("the keyring failed: ") + job.errorString();
  if (job.error() == QKeychain::NoBackendAvailable) co_return KeyringAnswer::absent(text);
  const bool present = co_await QtKeychainBackend::keyringServiceOnSessionBus();
  co_return present ? KeyringAnswer::failed(text) : KeyringAnswer::absent(QStringLiteral("no keyring answers"));
}

}  // namespace

QtKeychainBackend::QtKeychainBackend(QString serviceName) : serviceName_(std::move(serviceName)) {}

QCoro::Task<bool> QtKeychainBackend::keyringServiceOnSessionBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  // Running services are asked for first, then those the bus can start. A wallet that is installed
  // but not yet running is missing from the first list, found in the second, and so counts as
  // present.
  const QStringList methods{QStringLiteral("ListNames"), QStringLiteral("ListActivatableNames")};
  for (const QString& method : methods) {
    const QStringList names = co_await busNames(bus, method);
    for (const QString& name : keyringBusNames()) {
      if (names.contains(name)) co_return true;
    }
  }
  co_return false;
}

QCoro::Task<KeyringAnswer> QtKeychainBackend::read(QString entry) {
  auto job = makeJob<QKeychain::ReadPasswordJob>(serviceName_, entry);
  auto runJobTask = runJob(job.get());
  co_await std::move(runJobTask);
  if (job->error() == QKeychain::NoError) co_return KeyringAnswer::found(job->textData());
  if (job->error() == QKeychain::EntryNotFound) co_return KeyringAnswer::notFound();
  co_return co_await failureOf(*job);
}

QCoro::Task<KeyringAnswer> QtKeychainBackend::write(QString entry, QString value) {
  auto job = makeJob<QKeychain::WritePasswordJob>(serviceName_, entry);
  job->setTextData(value);
  auto runJobTask = runJob(job.get());
  co_await std::move(runJobTask);
  if (job->error() == QKeychain::NoError) co_return KeyringAnswer::done();
  co_return co_await failureOf(*job);
}

QCoro::Task<KeyringAnswer> QtKeychainBackend::remove(QString entry) {
  auto job = makeJob<QKeychain::DeletePasswordJob>(serviceName_, entry);
  auto runJobTask = runJob(job.get());
  co_await std::move(runJobTask);
  // A missing entry already is the state a removal wants, so removing twice succeeds both times.
  if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
    co_return KeyringAnswer::done();
  }
  co_return co_await failureOf(*job);
}

}  // namespace kw
