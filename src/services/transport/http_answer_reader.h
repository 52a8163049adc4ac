#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace kw {

// Reads one HTTP/1.1 answer from the bytes of a connection as they come:
//
//   HttpAnswerReader reader;
//   reader.feed(socket.readAll());         // as often as bytes arrive
//   if (reader.state() == HttpAnswerReader::State::complete) ... reader.status() ...
//   reader.endOfStream();                  // the peer closed the connection
//
// The body is framed by "Content-Length", by chunks, or by the end of the
// stream; informational (1xx) answers are skipped. An answer that cannot be
// read (a bad status line or header, an unknown transfer or content coding,
// an overlong head) is `malformed`; a stream that ends before the answer is
// whole is `cut` (`headersRead()` tells whether its head had arrived).
class HttpAnswerReader {
 public:
  enum class State { reading, complete, malformed, cut };
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

  explicit HttpAnswerReader(bool headRequest = false) : headRequest_(headRequest) {}

  // Takes the next bytes; those after a complete answer are kept apart
  // and make the connection unfit to carry another request.
  void feed(QByteArrayView bytes);
  void endOfStream();

  State state() const { return state_; }
  bool headersRead() const { return phase_ > Phase::head; }
  int status() const { return status_; }
  // In the order received; a name may repeat.
  const Headers& headers() const { return headers_; }
  const QByteArray& body() const { return body_; }
  // Whether the connection may carry the next request once this answer is
  // complete: HTTP/1.1 without "Connection: close", HTTP/1.0 only with
  // "Connection: keep-alive", and never an answer framed by the stream's end.
  bool keepsConnection() const;

 private:
  enum class Phase { head, fixedBody, chunkSize, chunkData, chunkDataEnd, trailer, untilClose, done };

  void run();
  bool readHead();
  bool readChunkSize();
  bool readTrailer();
  void fail() { state_ = State::malformed; }
  void finish();
  // The line ending at the next CRLF, without it; false while incomplete.
  bool takeLine(QByteArray& line);

  bool headRequest_;
  State state_ = State::reading;
  Phase phase_ = Phase::head;
  QByteArray buffer_;
  qsizetype position_ = 0;
  int status_ = 0;
  bool http10_ = false;
  bool closeAfter_ = false;
  bool keepAliveHeader_ = false;
  qint64 remaining_ = 0;
  Headers headers_;
  QByteArray body_;
  QByteArray leftover_;
};

}  // namespace kw
