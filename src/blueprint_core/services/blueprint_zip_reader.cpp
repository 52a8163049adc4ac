/*
 * Opens a ZIP archive over bytes in memory through libzip, then lists its entries and unpacks them
 * one at a time. The constructor opens the archive and takes the entry count; entries() walks that
 * many indices, and read() goes back to the archive by the index an Entry carries. An Entry is
 * therefore only meaningful to the reader that listed it, and its declared size decides how much
 * read() allocates and accepts.
 */
#include "blueprint_core/services/blueprint_zip_reader.h"

#include "blueprint_core/services/blueprint_format_error.h"

#include <zip.h>

#include <sys/stat.h>

#include <memory>

namespace kw {
namespace {

[[noreturn]] void fail(const QString& what, zip_error_t* error) {
  const QString detail = QString::fromUtf8(zip_error_strerror(error));
  throw BlueprintFormatError(QStringLiteral("zip: %1: %2").arg(what, detail));
}

[[noreturn]] void fail(const QString& what) { throw BlueprintFormatError(QStringLiteral("zip: ") + what); }

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

// The length test comes first, so shorter input is not indexed. An archive without entries starts
// with PK\5\6 instead and gives false.
bool BlueprintZipReader::looksLikeZip(QByteArrayView bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x50 && bytes[1] == 0x4B && bytes[2] == 0x03 && bytes[3] == 0x04;
}

BlueprintZipReader::BlueprintZipReader(QByteArrayView bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership of the bytes with the caller: libzip reads them in place and does not
  // free them.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
  if (!source) {
    // The text is copied out before zip_error_fini, which may free the string it comes from.
    QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    fail(text);
  }
  archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive_) {
    // Only a successful open hands the source to the archive, so here it must still be freed.
    zip_source_free(source);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    fail(text);
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  // A negative count would turn into a huge size_t in the reserve of entries().
  count_ = count < 0 ? 0 : count;
}

BlueprintZipReader::~BlueprintZipReader() {
  if (archive_) zip_discard(archive_);
}

std::vector<BlueprintZipReader::Entry> BlueprintZipReader::entries() const {
  std::vector<Entry> out;
  out.reserve(static_cast<size_t>(count_));
  for (qint64 i = 0; i < count_; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0) fail(QStringLiteral("entry %1").arg(i), zip_get_error(archive_));
    Entry e;
    e.index = i;
    e.name = (st.valid & ZIP_STAT_NAME) && st.name ? QString::fromUtf8(st.name) : QString();
    // A declared size above the signed range turns negative, 2^64 - 1 into -1 for instance, and is
    // refused below. An unstated size counts as 0, so read() then accepts only empty content.
    e.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
    if (e.size < 0) fail(QStringLiteral("entry %1 has an impossible size").arg(i));
    e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<qint64>(st.comp_size) : -1;
    e.regularFile = !e.name.endsWith(QLatin1Char('/'));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (e.regularFile && zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // Unix archivers keep st_mode in the upper half; 0 means "not given".
      const zip_uint32_t type = (attributes >> 16) & S_IFMT;
      // A stored mode of 0120777, a symbolic link, gives false; 0100644 gives true.
      e.regularFile = type == 0 || type == S_IFREG;
    }
    out.push_back(std::move(e));
  }
  return out;
}

QByteArray BlueprintZipReader::read(const Entry& entry) const {
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_, static_cast<zip_uint64_t>(entry.index), 0));
  if (!file) fail(entry.name, zip_get_error(archive_));
  QByteArray out(static_cast<qsizetype>(entry.size), Qt::Uninitialized);
  qint64 done = 0;
  while (done < entry.size) {
    // One call may return fewer bytes than asked, so the loop continues from done.
    const zip_int64_t n = zip_fread(file.get(), out.data() + done, static_cast<zip_uint64_t>(entry.size - done));
    if (n < 0) fail(entry.name, zip_file_get_error(file.get()));
    if (n == 0) fail(QStringLiteral("%1: content shorter than declared").arg(entry.name));
    done += n;
  }
  // Reading on to the end makes the library compare the checksum, and shows
  // content longer than the archive declared.
  char extra = 0;
  const zip_int64_t rest = zip_fread(file.get(), &extra, 1);
  if (rest < 0) fail(entry.name, zip_file_get_error(file.get()));
  if (rest > 0) fail(QStringLiteral("%1: content longer than declared").arg(entry.name));
  return out;
}

}  // namespace kw
