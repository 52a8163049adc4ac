#include "blueprint_core/services/blueprint_zip_writer.h"

#include "foundation/errors.h"

#include <zip.h>

#include <memory>

namespace kw {
namespace {

constexpr zip_uint32_t kRegularFile0644 = 0100644u << 16;

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

[[noreturn]] void fail(const QString& what, zip_error_t* error) {
  throw Error(QStringLiteral("zip: %1: %2").arg(what, QString::fromUtf8(zip_error_strerror(error))));
}

}  // namespace

void BlueprintZipWriter::add(const QString& name, QByteArray content) {
  entries_.emplace_back(name, std::move(content));
}

QByteArray BlueprintZipWriter::finish() const {
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) fail(QStringLiteral("buffer"), &error);
  // The archive frees its source on close; keep ours to read the result.
  zip_source_keep(target.get());
  zip_t* archive = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(target.get());  // the reference zip_source_keep added
    fail(QStringLiteral("open"), &error);
  }
  zip_error_fini(&error);

  const auto abandon = [&](const QString& what) {
    const QString text = QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    throw Error(QStringLiteral("zip: %1: %2").arg(what, text));
  };
  for (const auto& [name, content] : entries_) {
    // The entry reads straight from our buffer, which outlives zip_close.
    zip_source_t* source =
        zip_source_buffer(archive, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
    if (!source) abandon(name);
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = zip_file_add(archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      abandon(name);
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0) != 0 ||
        zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kRegularFile0644) != 0) {
      abandon(name);
    }
  }
  if (zip_close(archive) != 0) abandon(QStringLiteral("close"));

  zip_source_t* result = target.get();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(result, &st) != 0 || zip_source_open(result) != 0)
    fail(QStringLiteral("result"), zip_source_error(result));
  QByteArray out(static_cast<qsizetype>(st.size), Qt::Uninitialized);
  const zip_int64_t n = zip_source_read(result, out.data(), st.size);
  zip_source_close(result);
  if (n != static_cast<zip_int64_t>(st.size)) fail(QStringLiteral("result"), zip_source_error(result));
  return out;
}

}  // namespace kw
