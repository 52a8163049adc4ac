#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace kw {

// SHA-256 over data fed in pieces, so that a package digest never needs the
// whole byte string in one buffer.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(QByteArrayView bytes);
  // The 32 digest bytes; the object cannot be fed afterwards.
  QByteArray finish();
  // 64 lowercase hexadecimal digits.
  QString finishHex();

  static QString hexOf(QByteArrayView bytes);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace kw
