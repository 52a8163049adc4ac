/*
 * Collects names and contents, then packs them into an in-memory archive in one pass. finish()
 * leaves the collected entries untouched, and they must stay so until close() returns, as libzip
 * reads the contents only then.
 */
#include "blueprint_core/services/blueprint_zip_writer.h"

#include "blueprint_core/services/zip_memory_archive.h"

#include <zip.h>

namespace kw {
namespace {

// The mode sits in the upper 16 bits, where BlueprintZipReader::entries() looks for the file type.
constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;

}  // namespace

void BlueprintZipWriter::add(const QString& name, QByteArray content) {
  entries_.emplace_back(name, std::move(content));
}

QByteArray BlueprintZipWriter::finish() const {
  ZipMemoryArchive zip(QStringLiteral("zip"));
  zip_t* archive = zip.get();
  for (const auto& [name, content] : entries_) {
    // The entry reads straight from our buffer, which outlives the close.
    zip_source_t* source =
        zip_source_buffer(archive, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
    if (!source) zip.abandon(name);
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds.
      zip_source_free(source);
      zip.abandon(name);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
      zip.abandon(name);
    }
  }
  return zip.close();
}

}  // namespace kw
