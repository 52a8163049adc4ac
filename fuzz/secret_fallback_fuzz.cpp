// Feeds arbitrary bytes to the key store's fallback file reader as the
// content of "secrets.json". A read must answer found, not found or failed
// without throwing; where the file reads, a written entry must read back
// and a removed one be gone, with the other entries unchanged.
#include "services/keystore/secret_fallback_file.h"
#include "foundation/errors.h"
#include "fuzz_support.h"

namespace {

using kw::SecretFallbackFile;
using kw::SecureStoreRead;

// The entries the application keeps there, and one of our own.
const QString kMasterKey = QStringLiteral("jov_view_master_key_v1");
const QString kToken = QStringLiteral("jov_view_auth_token");
const QString kProbe = QStringLiteral("fuzz_probe");

bool sameRead(const SecureStoreRead& a, const SecureStoreRead& b) {
  return a.status == b.status && a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QString path = kw::fuzz::scratchFolder() + QStringLiteral("/secrets/secrets.json");
  kw::fuzz::writeScratchFile(path, kw::fuzz::bytesOf(data, size));

  SecretFallbackFile file(path);
  const SecureStoreRead master = file.read(kMasterKey);
  const SecureStoreRead token = file.read(kToken);
  if (master.status == SecureStoreRead::Status::failed) {
    if (master.damagedFile.isEmpty()) kw::fuzz::fail("a file that does not read names no damaged file");
    try {
      file.write(kProbe, QStringLiteral("x"));
    } catch (const kw::Error&) {
      return 0;  // a damaged file is never written over
    }
    kw::fuzz::fail("a file that does not read was written over");
  }

  file.write(kProbe, QStringLiteral("probe value"));
  const SecureStoreRead probe = file.read(kProbe);
  if (probe.status != SecureStoreRead::Status::found || probe.value != QStringLiteral("probe value")) {
    kw::fuzz::fail("a written entry does not read back", probe.error);
  }
  if (!sameRead(file.read(kMasterKey), master) || !sameRead(file.read(kToken), token)) {
    kw::fuzz::fail("a write changed another entry");
  }
  file.remove(kProbe);
  if (file.read(kProbe).status != SecureStoreRead::Status::notFound) kw::fuzz::fail("a removed entry still reads");
  if (!sameRead(file.read(kMasterKey), master)) kw::fuzz::fail("a remove changed another entry");
  return 0;
}
