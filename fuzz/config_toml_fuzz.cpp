// Feeds arbitrary bytes to the settings reader as the content of
// "config.toml", as the start-up does (ConfigService::init) and as the
// start-up failure page does (readAppLocaleId). Whatever is there, init()
// must leave a file in the canonical form, and that file must read as it is.
#include "common/utils/app_support_paths.h"
#include "services/settings/config_service.h"
#include "fuzz_support.h"

namespace {

using kw::ConfigService;

QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) kw::fuzz::fail("the settings file is missing after init()", path);
  return file.readAll();
}

// A fresh service's init() on the file as it is now; the file it leaves.
QByteArray started(kw::ManualScheduler& time, const QString& path) {
  ConfigService service;
  kw::fuzz::finish(time, service.init(), "init() failed");
  if (service.configTomlPath() != path) kw::fuzz::fail("init() chose another file", service.configTomlPath());
  return readAll(path);
}

int keptAside(const QString& folder) { return kw::fuzz::removeFiles(folder, QStringLiteral("config.invalid.*")); }

// The support folder, moved into the scratch folder on first use.
const QString& supportFolder() {
  static const QString folder = [] {
    kw::AppSupportPaths::setRootOverride(kw::fuzz::scratchFolder() + QStringLiteral("/support"));
    return kw::AppSupportPaths::supportDirectory();
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QString folder = supportFolder();
  static const QString path = folder + u'/' + ConfigService::kConfigFileName;
  kw::ScopedManualTime time;
  kw::fuzz::writeScratchFile(path, kw::fuzz::bytesOf(data, size));
  (void)ConfigService::readAppLocaleId(path);

  const QByteArray canonical = started(*time, path);
  (void)keptAside(folder);
  const QByteArray again = started(*time, path);
  if (keptAside(folder) != 0) kw::fuzz::fail("the canonical file was kept aside as unreadable", QString::fromUtf8(canonical));
  if (again != canonical) kw::fuzz::fail("the canonical file does not read as it is", QString::fromUtf8(canonical));
  return 0;
}
