/*
 * Wraps a libzip archive whose storage is a memory buffer. The constructors open it over a source
 * that the object also holds a reference to, callers work on the raw handle, and close() commits
 * the archive and reads the bytes back from that source. After close() or abandon() the handle is
 * null and must not be used again.
 */
#include "blueprint_core/services/zip_memory_archive.h"

#include "foundation/errors.h"

namespace kw {

// ZIP_TRUNCATE makes libzip ignore the source's present content and start empty.
ZipMemoryArchive::ZipMemoryArchive(QString errorPrefix) : ZipMemoryArchive(std::move(errorPrefix), {}, ZIP_TRUNCATE) {}

ZipMemoryArchive::ZipMemoryArchive(QString errorPrefix, QByteArrayView existing)
    : ZipMemoryArchive(std::move(errorPrefix), existing, 0) {}

ZipMemoryArchive::ZipMemoryArchive(QString errorPrefix, QByteArrayView bytes, int openFlags)
    : prefix_(std::move(errorPrefix)) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the bytes, which stay the caller's.
  source_.reset(zip_source_buffer_create(bytes.data(), static_cast<zip_uint64_t>(bytes.size()), 0, &error));
  if (!source_) fail(QStringLiteral("buffer"), &error);
  // The archive frees its source on close; keep ours to read the result.
  zip_source_keep(source_.get());
  archive_ = zip_open_from_source(source_.get(), openFlags, &error);
  if (!archive_) {
    zip_source_free(source_.get());  // the reference zip_source_keep added
    fail(QStringLiteral("open"), &error);
  }
  zip_error_fini(&error);
}

ZipMemoryArchive::~ZipMemoryArchive() {
  // Drops changes that were not written; after close() or abandon() there is nothing left to
  // discard.
  if (archive_) zip_discard(archive_);
}

void ZipMemoryArchive::fail(const QString& what, zip_error_t* error) const {
  throw Error(prefix_ + QStringLiteral(": ") + what + QStringLiteral(": ") +
              QString::fromUtf8(zip_error_strerror(error)));
}

void ZipMemoryArchive::abandon(const QString& what) {
  // The text belongs to the archive, so it is copied before the discard.
  const QString text = QString::fromUtf8(zip_strerror(archive_));
  zip_discard(archive_);
  archive_ = nullptr;
  throw Error(prefix_ + QStringLiteral(": ") + what + QStringLiteral(": ") + text);
}

QByteArray ZipMemoryArchive::close() {
  if (zip_close(archive_) != 0) abandon(QStringLiteral("close"));
  // A successful zip_close has freed the handle; without this the destructor would discard it
  // again.
  archive_ = nullptr;
  zip_source_t* result = source_.get();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(result, &st) != 0 || zip_source_open(result) != 0)
    fail(QStringLiteral("result"), zip_source_error(result));
  QByteArray out(static_cast<qsizetype>(st.size), Qt::Uninitialized);
  const zip_int64_t n = zip_source_read(result, out.data(), st.size);
  zip_source_close(result);
  // A short read and the -1 of a failed one both end here.
  if (n != static_cast<zip_int64_t>(st.size)) fail(QStringLiteral("result"), zip_source_error(result));
  return out;
}

}  // namespace kw
