#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

struct zip;

namespace kw {

// Reads the entries of a ZIP archive held in memory (libzip). Sizes are the
// ones the archive declares; read() never takes more than that from an
// entry, so a caller can refuse an entry before decompressing it. Errors are
// BlueprintFormatError.
class BlueprintZipReader {
 public:
  struct Entry {
    qint64 index = 0;
    QString name;  // as stored, in UTF-8 (legacy names are guessed)
    qint64 size = 0;
    qint64 compressedSize = -1;  // -1 when the archive does not say
    bool regularFile = true;     // false for folders, links and other special entries
  };

  // The bytes must stay alive and unchanged while the reader exists.
  explicit BlueprintZipReader(QByteArrayView bytes);
  ~BlueprintZipReader();
  BlueprintZipReader(const BlueprintZipReader&) = delete;
  BlueprintZipReader& operator=(const BlueprintZipReader&) = delete;

  // Local file header signature "PK\3\4" at the start.
  static bool looksLikeZip(QByteArrayView bytes);

  // The number of entries the central directory lists; cheap, read before
  // entries() so that a huge listing can be refused first.
  qint64 entryCount() const { return count_; }
  // Every entry in archive order.
  std::vector<Entry> entries() const;
  // The whole decompressed content; fails when it is not exactly the
  // declared size or its checksum does not match.
  QByteArray read(const Entry& entry) const;

 private:
  zip* archive_ = nullptr;
  qint64 count_ = 0;
};

}  // namespace kw
