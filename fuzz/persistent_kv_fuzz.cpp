// Feeds arbitrary bytes to the strategies' persistent key-value store as the
// content of "persistent_kv.json". Whatever is there, a write must reach the
// file on flush (an unreadable file moved aside first) and read back in a
// fresh store, beside every entry the file held.
#include "blueprint_core/services/runtime/blueprint_persistent_store.h"
#include "fuzz_support.h"

namespace {

using kw::BlueprintPersistentStore;

const QString kName = QStringLiteral("fuzz::last_signal");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const QString folder = kw::fuzz::scratchFolder() + QStringLiteral("/blueprint");
  static const QString path = folder + QStringLiteral("/persistent_kv.json");
  kw::ScopedManualTime time;
  kw::fuzz::writeScratchFile(path, kw::fuzz::bytesOf(data, size));

  BlueprintPersistentStore store(path);
  const size_t held = store.entries().size();
  const bool replaced = store.read(kName).has_value();
  for (const auto& [name, value] : store.entries()) (void)store.read(name);
  const kw::Value value = kw::Value::object({{QStringLiteral("size"), static_cast<qint64>(size)}});
  (void)store.write(kName, value);
  const kw::BlueprintPersistentSaveResult saved = store.flush();
  if (!saved.ok) kw::fuzz::fail("the store could not be saved", saved.error);

  BlueprintPersistentStore fresh(path);
  const std::optional<kw::Value> back = fresh.read(kName);
  if (!back || !(*back == value)) kw::fuzz::fail("a written entry does not read back");
  if (fresh.entries().size() != held + (replaced ? 0 : 1)) kw::fuzz::fail("entries were lost or added by a save");
  (void)kw::fuzz::removeFiles(folder, QStringLiteral("persistent_kv.invalid.*"));
  return 0;
}
