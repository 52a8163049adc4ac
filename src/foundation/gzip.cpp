#include "foundation/gzip.h"

#include "foundation/diagnostics.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace kw {
namespace {

// Small frames are the rule: start small and double up to the cap.
constexpr qsizetype kFirstOutputBytes = 16 * 1024;

QString capText(qsizetype maxBytes) {
  constexpr qsizetype kMiB = 1024 * 1024;
  if (maxBytes >= kMiB && maxBytes % kMiB == 0) return QStringLiteral("%1 MiB").arg(maxBytes / kMiB);
  return QStringLiteral("%1-byte").arg(maxBytes);
}

struct Inflater {
  z_stream stream{};
  bool ready = false;
  Inflater() { ready = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK; }  // gzip header and trailer
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// A frame whose trailer declares at most this is inflated in one call.
constexpr quint32 kOneShotBytes = 1024 * 1024;

// One decompressor per thread: making one costs more than inflating a frame.
libdeflate_decompressor* threadDecompressor() {
  thread_local const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> decompressor(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  return decompressor.get();
}

// The usual frame, one gzip member with no optional header fields and no
// bytes after it, inflated in one call into the size its trailer declares
// (which the inflater checks, with the checksum). None for anything else,
// a size past the cap or a failure of any kind, printing nothing: zlib then
// reads the stream and decides.
std::optional<QByteArray> gunzipInOneCall(const QByteArray& compressed, qsizetype maxBytes) {
  const std::optional<quint32> declared = gzipDeclaredSize(compressed);
  if (!declared || *declared > kOneShotBytes || qsizetype(*declared) > maxBytes) return std::nullopt;
  if (compressed.at(3) != 0) return std::nullopt;  // FLG: no name, comment, extra field or header checksum
  libdeflate_decompressor* decompressor = threadDecompressor();
  if (!decompressor) return std::nullopt;
  QByteArray out(qsizetype(*declared), Qt::Uninitialized);
  std::size_t read = 0;
  std::size_t written = 0;
  const libdeflate_result result =
      libdeflate_gzip_decompress_ex(decompressor, compressed.constData(), std::size_t(compressed.size()), out.data(),
                                    std::size_t(out.size()), &read, &written);
  if (result != LIBDEFLATE_SUCCESS || read != std::size_t(compressed.size()) || written != *declared) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

QByteArray gzip(const QByteArray& plain) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&stream, uLong(plain.size()))) + 32, Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  stream.avail_in = uInt(plain.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(qsizetype(stream.total_out));
  deflateEnd(&stream);
  return out;
}

std::optional<QByteArray> gunzip(const QByteArray& compressed, qsizetype maxBytes) {
  if (compressed.isEmpty() || maxBytes < 0) return std::nullopt;
  if (std::optional<QByteArray> whole = gunzipInOneCall(compressed, maxBytes)) return whole;
  return gunzipByZlib(compressed, maxBytes);
}

std::optional<QByteArray> gunzipByZlib(const QByteArray& compressed, qsizetype maxBytes) {
  if (compressed.isEmpty() || maxBytes < 0) return std::nullopt;
  // zlib counts in uInt; a cap beyond it is no cap that matters here.
  maxBytes = std::min<qsizetype>(maxBytes, std::numeric_limits<uInt>::max());
  if (compressed.size() > qsizetype(std::numeric_limits<uInt>::max())) return std::nullopt;
  Inflater inflater;
  if (!inflater.ready) return std::nullopt;
  z_stream& stream = inflater.stream;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
  stream.avail_in = static_cast<uInt>(compressed.size());

  QByteArray out(std::min(maxBytes, kFirstOutputBytes), Qt::Uninitialized);
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  for (;;) {
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) return std::nullopt;
    if (stream.avail_out != 0) return std::nullopt;  // all input read, no end: cut short
    const auto produced = static_cast<qsizetype>(stream.total_out);
    if (produced < maxBytes) {
      out.resize(std::min(maxBytes, std::max(produced * 2, kFirstOutputBytes)));
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
      stream.avail_out = static_cast<uInt>(out.size() - produced);
      continue;
    }
    // Full at the cap: the stream may still end here, but one byte more
    // passes it.
    char probe = 0;
    stream.next_out = reinterpret_cast<Bytef*>(&probe);
    stream.avail_out = 1;
    const int last = inflate(&stream, Z_NO_FLUSH);
    if (stream.avail_out == 0) {
      debugPrint(QStringLiteral("[gzip] inflated frame passes the %1 cap; dropped").arg(capText(maxBytes)));
      return std::nullopt;
    }
    if (last != Z_STREAM_END) return std::nullopt;
    break;
  }
  out.resize(static_cast<qsizetype>(stream.total_out));
  return out;
}

std::optional<quint32> gzipDeclaredSize(const QByteArray& compressed) {
  // A 10-byte header opening with the magic and the deflate method, and an
  // 8-byte trailer: the checksum, then the size, least significant first.
  constexpr qsizetype kShortest = 18;
  const auto* bytes = reinterpret_cast<const unsigned char*>(compressed.constData());
  if (compressed.size() < kShortest || bytes[0] != 0x1f || bytes[1] != 0x8b || bytes[2] != 8) return std::nullopt;
  const unsigned char* size = bytes + compressed.size() - 4;
  return quint32(size[0]) | quint32(size[1]) << 8 | quint32(size[2]) << 16 | quint32(size[3]) << 24;
}

}  // namespace kw
