#include "blueprint_core/services/templates/blueprint_template_packager.h"

#include "blueprint_core/services/blueprint_compiler_service.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/blueprint_file_dialogs.h"
#include "blueprint_core/services/templates/blueprint_template_library.h"
#include "blueprint_core/services/zip_memory_archive.h"
#include "foundation/scheduler.h"

#include <zip.h>

#include <memory>

namespace kw {
namespace {

struct ShippedName {
  const char* templateId;
  const char* fileName;
};

constexpr ShippedName kShippedNames[] = {
    {"tpl_demo_grid_trading", "Grid Trading.kbpz"},     {"tpl_simple_trend_trading", "Trend Trading.kbpz"},
    {"tpl_demo_martingale", "Martingale Trading.kbpz"}, {"tpl_range_oscillation_trading", "Range Strategy.kbpz"},
    {"tpl_breakout_trading", "Breakout Strategy.kbpz"},
};

// 1980-01-01 00:00:00, the earliest time a ZIP entry can state.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

class FixedClock final : public Clock {
 public:
  qint64 nowMs() const override { return ms_; }
  qint64 nowUs() const override { return ms_ * 1000; }
  void set(qint64 ms) { ms_ = ms; }

 private:
  qint64 ms_ = 0;
};

// Puts the clock and scheduler that were in place back on every way out.
class ClockOverride {
 public:
  explicit ClockOverride(Clock* replacement) : previousClock_(&clock()), previousScheduler_(&scheduler()) {
    setTime(replacement, previousScheduler_);
  }
  ~ClockOverride() { setTime(previousClock_, previousScheduler_); }
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

 private:
  Clock* previousClock_;
  Scheduler* previousScheduler_;
};

// Source packages never reach the dialogs.
class NoDialogs final : public BlueprintFileDialogs {
 public:
  QCoro::Task<std::optional<QString>> chooseFileToOpen() override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> chooseFileToSave(QString) override { co_return std::nullopt; }
};

// The archive with every entry dated kDosDate/kDosTime. The ZIP writer
// stamps entries with the wall-clock time (in local time); the entries'
// compressed data is copied unchanged.
QByteArray withFixedEntryTimes(const QByteArray& archiveBytes) {
  ZipMemoryArchive zip(QStringLiteral("template package"), archiveBytes);
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    if (zip_file_set_dostime(zip.get(), static_cast<zip_uint64_t>(i), kDosTime, kDosDate, 0) != 0) {
      zip.abandon(QStringLiteral("entry time"));
    }
  }
  return zip.close();
}

}  // namespace

QString BlueprintTemplatePackager::fileNameOf(const QString& templateId) {
  for (const ShippedName& n : kShippedNames) {
    if (templateId == QLatin1String(n.templateId)) return QString::fromLatin1(n.fileName);
  }
  return {};
}

BlueprintDocumentPtr BlueprintTemplatePackager::packagedDocument(const QString& templateId) {
  const std::vector<BlueprintTemplate>& templates = BlueprintTemplateLibrary::builtIns();
  for (size_t i = 0; i < templates.size(); ++i) {
    if (templates[i].id != templateId) continue;
    // The library moves its build time on past earlier builds of this
    // process; the package's time must not depend on them.
    const qint64 ms = kPackageTimeMs + static_cast<qint64>(i);
    return templates[i].build()->copyWith({.id = QStringLiteral("bp_") + QString::number(ms), .updatedAtMs = ms});
  }
  return {};
}

std::vector<BlueprintTemplatePackager::Package> BlueprintTemplatePackager::buildPackages(
    BlueprintNodeCatalog& catalog) {
  FixedClock fixed;
  const ClockOverride override(&fixed);
  BlueprintFileCodecService codec(catalog, std::make_shared<BlueprintCompilerService>(catalog),
                                  std::make_shared<NoDialogs>());

  std::vector<Package> out;
  const std::vector<BlueprintTemplate>& templates = BlueprintTemplateLibrary::builtIns();
  for (size_t i = 0; i < templates.size(); ++i) {
    fixed.set(kPackageTimeMs + static_cast<qint64>(i));
    const BlueprintDocumentPtr document = packagedDocument(templates[i].id);
    const QByteArray archive = codec.encodeDocumentBytes(document, BlueprintFileCodecService::Container::zip);
    out.push_back({templates[i].id, fileNameOf(templates[i].id), withFixedEntryTimes(archive)});
  }
  return out;
}

}  // namespace kw
