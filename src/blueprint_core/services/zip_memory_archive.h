#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <zip.h>

#include <memory>

namespace kw {

// A libzip archive written in memory, either new or over existing archive
// bytes; closing it gives the resulting bytes. A failure discards the
// archive and throws kw::Error "<prefix>: <what>: <library text>".
class ZipMemoryArchive {
 public:
  // A new, empty archive.
  explicit ZipMemoryArchive(QString errorPrefix);
  // The archive in `existing`, which must outlive this object.
  ZipMemoryArchive(QString errorPrefix, QByteArrayView existing);
  ~ZipMemoryArchive();
  ZipMemoryArchive(const ZipMemoryArchive&) = delete;
  ZipMemoryArchive& operator=(const ZipMemoryArchive&) = delete;

  zip_t* get() const { return archive_; }
  // Discards the archive and throws with its last error.
  [[noreturn]] void abandon(const QString& what);
  // Writes the archive out and returns its bytes.
  QByteArray close();

 private:
  struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
  };

  ZipMemoryArchive(QString errorPrefix, QByteArrayView bytes, int openFlags);
  [[noreturn]] void fail(const QString& what, zip_error_t* error) const;

  QString prefix_;
  std::unique_ptr<zip_source_t, SourceFree> source_;
  zip_t* archive_ = nullptr;
};

}  // namespace kw
