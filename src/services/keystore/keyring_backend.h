#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kw {

// What the keyring said. "absent" means no keyring service answers on this
// machine at all (headless, CI), which is not the same as a keyring that is
// there and refused or failed.
struct KeyringAnswer {
  enum class Status { done, notFound, failed, absent };
  Status status = Status::done;
  QString value;  // the entry's text, for a read that found it
  QString error;  // why it failed (never the value)

  static KeyringAnswer found(QString value) { return {Status::done, std::move(value), {}}; }
  static KeyringAnswer done() { return {Status::done, {}, {}}; }
  static KeyringAnswer notFound() { return {Status::notFound, {}, {}}; }
  static KeyringAnswer failed(QString error) { return {Status::failed, {}, std::move(error)}; }
  static KeyringAnswer absent(QString error) { return {Status::absent, {}, std::move(error)}; }

  bool ok() const { return status == Status::done; }
};

// The operating system's keyring as the secure key store sees it; the
// QtKeychain one in the terminal, scripted ones in tests.
class KeyringBackend {
 public:
  virtual ~KeyringBackend() = default;
  // done with the value, notFound, failed or absent.
  virtual QCoro::Task<KeyringAnswer> read(QString entry) = 0;
  // done, failed or absent.
  virtual QCoro::Task<KeyringAnswer> write(QString entry, QString value) = 0;
  // done (also when there was no such entry), failed or absent.
  virtual QCoro::Task<KeyringAnswer> remove(QString entry) = 0;
};

}  // namespace kw
