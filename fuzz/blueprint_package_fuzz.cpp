// Feeds arbitrary bytes to the blueprint package reader: once as they are
// (the JSON text path and the archive reader), and once packed as the
// entries of a ZIP archive ("name\0content\0name\0content..."), so that
// mutations reach the part classification, the caps, the signature check
// and the metadata merge. Whatever reads as a source package must export
// and read back.
#include "blueprint_core/models/blueprint_node_catalog.h"
#include "blueprint_core/services/blueprint_file_codec_service.h"
#include "blueprint_core/services/blueprint_zip_writer.h"
#include "foundation/diagnostics.h"
#include "foundation/errors.h"
#include "foundation/json_writer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using kw::BlueprintFileCodecService;

// Small caps keep every run fast; the checks are the same.
const BlueprintFileCodecService::Limits kLimits{
    .maxEntries = 64, .maxTotalBytes = 4 << 20, .maxAssetBytes = 1 << 20, .maxJsonBytes = 1 << 20};

class NoCompiler final : public kw::BlueprintCompilerService {
 public:
  kw::BlueprintCompileResult compile(const kw::BlueprintDocumentPtr&) override { return {}; }
};

class NoDialogs final : public kw::BlueprintFileDialogs {
 public:
  QCoro::Task<std::optional<QString>> chooseFileToOpen() override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> chooseFileToSave(QString) override { co_return std::nullopt; }
};

BlueprintFileCodecService& codec() {
  static BlueprintFileCodecService instance(kw::BlueprintNodeCatalog::instance(), std::make_shared<NoCompiler>(),
                                            std::make_shared<NoDialogs>());
  return instance;
}

[[noreturn]] void fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.toUtf8().constData());
  std::abort();
}

void exercise(QByteArrayView bytes) {
  kw::BlueprintDocumentPtr document;
  try {
    document = BlueprintFileCodecService::decodeDocumentBytes(bytes, kLimits);
  } catch (const kw::Error&) {
    return;  // format and type errors are the reader's answer to bad input
  }
  (void)kw::json::write(document->toJson());

  QByteArray exported;
  try {
    exported = codec().encodeDocumentBytes(document, BlueprintFileCodecService::Container::zip);
  } catch (const kw::Error&) {
    return;  // a protected package whose bundle does not read, or no plan
  }
  try {
    (void)BlueprintFileCodecService::decodeDocumentBytes(exported);
  } catch (const kw::Error& e) {
    fail("an exported package does not read back", e.text());
  }
}

QByteArray asZip(QByteArrayView input) {
  kw::BlueprintZipWriter writer;
  const QList<QByteArray> parts = input.toByteArray().split('\0');
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) writer.add(QString::fromUtf8(parts[i]), parts[i + 1]);
  return writer.finish();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kw::setDiagnosticSink([](const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  exercise(input);
  if (size <= (64 << 10)) {
    QByteArray zip;
    try {
      zip = asZip(input);
    } catch (const kw::Error&) {
      return 0;  // names the archive library refuses
    }
    exercise(zip);
  }
  return 0;
}
