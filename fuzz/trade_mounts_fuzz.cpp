// Feeds arbitrary bytes to the trade-mount store as the content of
// "mounts.json". The read must never throw out of load(); a change made
// afterwards must reach the file (an unreadable one kept aside first), and a
// fresh store must read back the same mounts in the same order.
#include "blueprint_app/services/mounts/blueprint_trade_mount_service.h"
#include "fuzz_support.h"

#include <vector>

namespace {

using kw::BlueprintTradeMount;
using kw::BlueprintTradeMountService;

const QString kProbeId = QStringLiteral("fuzz-probe");

QCoro::Task<QString> locate(QString folder) { co_return folder; }

std::vector<QString> idsOf(const BlueprintTradeMountService& service) {
  std::vector<QString> ids;
  for (const BlueprintTradeMount& mount : service.mounts().items()) ids.push_back(mount.id);
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QString folder = kw::fuzz::scratchFolder() + QStringLiteral("/mounts");
  kw::ScopedManualTime time;
  kw::fuzz::writeScratchFile(folder + u'/' + BlueprintTradeMountService::kFileName, kw::fuzz::bytesOf(data, size));

  std::vector<QString> expected;
  {
    BlueprintTradeMountService service([] { return locate(folder); });
    kw::fuzz::finish(*time, service.load(), "load() failed");
    expected = idsOf(service);
    for (const QString& id : expected) {
      if (id.trimmed().isEmpty()) kw::fuzz::fail("a mount without an id was read");
    }

    BlueprintTradeMount probe;
    probe.id = kProbeId;
    probe.symbol = QStringLiteral("BTCUSDT");
    kw::fuzz::finish(*time, service.upsert(probe), "the mount file could not be written");
    expected = idsOf(service);
  }

  BlueprintTradeMountService fresh([] { return locate(folder); });
  kw::fuzz::finish(*time, fresh.load(), "the second load() failed");
  if (idsOf(fresh) != expected) kw::fuzz::fail("the written mount file reads back different");
  (void)kw::fuzz::removeFiles(folder, QStringLiteral("mounts.invalid.*"));
  return 0;
}
