#include "blueprint_core/services/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace kw {

struct Sha256::Context {
  EVP_MD_CTX* ctx = nullptr;
  bool finished = false;
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->ctx = EVP_MD_CTX_new();
  if (!context_->ctx || EVP_DigestInit_ex(context_->ctx, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() = default;

void Sha256::update(QByteArrayView bytes) {
  if (context_->finished) throw std::logic_error("Sha256::update after finish");
  if (bytes.isEmpty()) return;
  if (EVP_DigestUpdate(context_->ctx, bytes.data(), static_cast<size_t>(bytes.size())) != 1) {
    throw std::runtime_error("SHA-256 update failed");
  }
}

QByteArray Sha256::finish() {
  if (context_->finished) throw std::logic_error("Sha256::finish called twice");
  context_->finished = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_->ctx, digest, &length) != 1) throw std::runtime_error("SHA-256 final failed");
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QString Sha256::finishHex() { return QString::fromLatin1(finish().toHex()); }

QString Sha256::hexOf(QByteArrayView bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.finishHex();
}

}  // namespace kw
