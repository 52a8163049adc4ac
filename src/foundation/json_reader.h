#pragma once

#include "foundation/value.h"

#include <QByteArrayView>
#include <QString>

#include <string_view>

namespace kw::json {

struct ParseResult {
  Value value;
  QString error;        // empty on success
  qsizetype offset = -1;  // byte offset of the error in the UTF-8 input
  bool ok() const { return error.isEmpty(); }
};

// Strict JSON (RFC 8259) in UTF-8, without a byte-order mark. Integers that
// fit 64 bits are integers, wider ones big integers with their own digits;
// every other number is a real parsed exactly from its text. A repeated key
// keeps its first position and takes the last value. Never throws.
ParseResult parse(QByteArrayView utf8);

// The same for text; error offsets count bytes of its UTF-8 form.
ParseResult parseText(const QString& text);

// Whether a member, by its key (unescaped UTF-8), is to be built; the
// context is the one given to parseMembers().
using MemberFilter = bool (*)(std::string_view key, const void* context);

// As parse(), but of a top-level object only the members whose key `keep`
// accepts are built, in their order; the others are read as strictly and
// dropped without being built, so a document fails or succeeds exactly as
// with parse(). `droppedContainer`, when given, is set when a dropped member
// held an object or an array. Any other document is answered whole.
ParseResult parseMembers(QByteArrayView utf8, MemberFilter keep, const void* context = nullptr,
                         bool* droppedContainer = nullptr);

// Arrays and objects nested deeper than this are an error.
inline constexpr int kMaxDepth = 512;

}  // namespace kw::json
