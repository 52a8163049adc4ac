/*
 * Parses an HTTP/1.x answer as a state machine that can pause wherever the bytes run out. feed()
 * appends to buffer_ and calls run(), which loops over phase_; its steps consume bytes from
 * position_ on, or return to wait for more. state_ leaves reading once, at the end or on a
 * failure, and that stops the loop. readHead() picks the body's framing, and finish() sets surplus
 * bytes aside, which keepsConnection() later takes as a reason to refuse reuse.
 */
#include "services/transport/http_answer_reader.h"

#include <algorithm>
#include <optional>

namespace kw {

namespace {

bool sameName(const QByteArray& a, const char* b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Whether a comma-separated header value lists the token.
bool listsToken(const QByteArray& value, const char* token) {
  for (const QByteArray& part : value.split(','))
    if (sameName(part.trimmed(), token)) return true;
  return false;
}

// The limit of 18 digits keeps value within qint64, whose maximum has 19, so the loop cannot
// overflow. On failure out is left untouched.
bool parseDecimal(const QByteArray& text, qint64& out) {
  const QByteArray digits = text.trimmed();
  if (digits.isEmpty() || digits.size() > 18) return false;
  qint64 value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

// Without a newline position_ stays put, so the same line is tried again after the next feed().
bool HttpAnswerReader::takeLine(QByteArray& line) {
  const qsizetype end = buffer_.indexOf('\n', position_);
  if (end < 0) return false;
  qsizetype stop = end;
  if (stop > position_ && buffer_[stop - 1] == '\r') --stop;
  line = buffer_.mid(position_, stop - position_);
  position_ = end + 1;
  return true;
}

void HttpAnswerReader::feed(QByteArrayView bytes) {
  if (state_ == State::complete) {
    leftover_.append(bytes);
    return;
  }
  if (state_ != State::reading) return;
  buffer_.append(bytes);
  run();
}

// Only a body framed by the stream's end is completed by it; in the other phases of reading, bytes
// are still owed.
void HttpAnswerReader::endOfStream() {
  if (state_ != State::reading) return;
  if (phase_ == Phase::untilClose) {
    finish();
    return;
  }
  state_ = State::cut;
}

bool HttpAnswerReader::keepsConnection() const {
  if (phase_ != Phase::done || closeAfter_ || !leftover_.isEmpty()) return false;
  return http10_ ? keepAliveHeader_ : true;
}

void HttpAnswerReader::finish() {
  phase_ = Phase::done;
  state_ = State::complete;
  leftover_ = buffer_.mid(position_);
  buffer_.clear();
  position_ = 0;
}

bool HttpAnswerReader::readHead() {
  // A head is read whole before anything of it is taken.
  const qsizetype blank = [&] {
    // Bare newlines are accepted too; the earlier of the two blank-line forms ends the head, so a
    // later one in the body is not mistaken for it.
    const qsizetype crlf = buffer_.indexOf("\r\n\r\n", position_);
    const qsizetype lf = buffer_.indexOf("\n\n", position_);
    if (crlf < 0) return lf;
    return lf < 0 ? crlf : std::min(crlf, lf);
  }();
  if (blank < 0) {
    if (buffer_.size() - position_ > kMaxHeadBytes) fail();
    return false;
  }
  QByteArray line;
  takeLine(line);
  // "HTTP/1.1 200 OK"
  if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ') {
    fail();
    return false;
  }
  http10_ = line[7] == '0';
  qint64 status = 0;
  // In "HTTP/1.1 200 OK" the version digit is at index 7 and the status at 9 to 11; a space or the
  // line's end must follow, so "2000" is refused.
  if (!parseDecimal(line.mid(9, 3), status) || status < 100 || (line.size() > 12 && line[12] != ' ')) {
    fail();
    return false;
  }
  Headers headers;
  while (takeLine(line) && !line.isEmpty()) {
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line[0] == ' ' || line[0] == '\t') {
      fail();
      return false;
    }
    headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  // phase_ stays head and position_ is past the blank line, so run() calls readHead() again for
  // the next head.
  if (status < 200) return true;  // informational: the real answer follows

  status_ = int(status);
  headers_ = std::move(headers);
  bool chunked = false;
  std::optional<qint64> length;
  for (const auto& [name, value] : headers_) {
    if (sameName(name, "Transfer-Encoding")) {
      if (!sameName(value, "chunked")) {
        fail();  // only "chunked" is read; no other coding was asked for
        return false;
      }
      chunked = true;
    } else if (sameName(name, "Content-Encoding")) {
      if (!value.isEmpty() && !sameName(value, "identity")) {
        fail();
        return false;
      }
    } else if (sameName(name, "Content-Length")) {
      qint64 parsed = 0;
      // A repeated Content-Length is accepted if the values agree.
      if (!parseDecimal(value, parsed) || (length && *length != parsed)) {
        fail();
        return false;
      }
      length = parsed;
    } else if (sameName(name, "Connection")) {
      closeAfter_ = closeAfter_ || listsToken(value, "close");
      keepAliveHeader_ = keepAliveHeader_ || listsToken(value, "keep-alive");
    }
  }
  // These answers have no body, whatever length their headers announce, so this test comes before
  // the framing ones.
  if (headRequest_ || status_ == 204 || status_ == 304) {
    finish();
  } else if (chunked) {
    phase_ = Phase::chunkSize;
  } else if (length) {
    remaining_ = *length;
    phase_ = Phase::fixedBody;
  } else {
    closeAfter_ = true;  // only the stream's end tells where the body ends
    phase_ = Phase::untilClose;
  }
  return true;
}

bool HttpAnswerReader::readChunkSize() {
  QByteArray line;
  if (!takeLine(line)) {
    if (buffer_.size() - position_ > 1024) fail();
    return false;
  }
  const qsizetype extension = line.indexOf(';');
  const QByteArray hex = (extension >= 0 ? line.left(extension) : line).trimmed();
  bool ok = false;
  // Fifteen hex digits stay below 2^60 and fit qint64. "1A;x=y" loses its extension and gives 26.
  const qint64 size = hex.size() <= 15 ? hex.toLongLong(&ok, 16) : 0;
  if (!ok || size < 0) {
    fail();
    return false;
  }
  remaining_ = size;
  phase_ = size == 0 ? Phase::trailer : Phase::chunkData;
  return true;
}

bool HttpAnswerReader::readTrailer() {
  QByteArray line;
  while (takeLine(line)) {
    if (line.isEmpty()) {
      finish();
      return true;
    }
  }
  if (buffer_.size() - position_ > kMaxHeadBytes) fail();
  return false;
}

void HttpAnswerReader::run() {
  while (state_ == State::reading) {
    switch (phase_) {
      case Phase::head:
        if (!readHead()) return;
        break;
      case Phase::fixedBody:
      case Phase::chunkData: {
        // With 10 bytes remaining and 4 buffered, 4 go to body_ and 6 stay owed until the next
        // feed(). A Content-Length of 0 takes nothing and finishes at once.
        const qint64 take = std::min<qint64>(remaining_, buffer_.size() - position_);
        body_.append(buffer_.constData() + position_, take);
        position_ += take;
        remaining_ -= take;
        if (remaining_ > 0) {
          buffer_.remove(0, position_);
          position_ = 0;
          return;
        }
        if (phase_ == Phase::fixedBody) finish();
        else phase_ = Phase::chunkDataEnd;
        break;
      }
      case Phase::chunkDataEnd: {
        QByteArray line;
        if (!takeLine(line)) return;
        // A chunk's data must be followed by an empty line; other text there means that size and
        // data disagree.
        if (!line.isEmpty()) fail();
        else phase_ = Phase::chunkSize;
        break;
      }
      case Phase::chunkSize:
        if (!readChunkSize()) return;
        break;
      case Phase::trailer:
        if (!readTrailer()) return;
        break;
      case Phase::untilClose:
        body_.append(buffer_.constData() + position_, buffer_.size() - position_);
        buffer_.clear();
        position_ = 0;
        // state_ is still reading here; endOfStream() is what completes this answer.
        return;
      case Phase::done:
        return;
    }
  }
}

}  // namespace kw
