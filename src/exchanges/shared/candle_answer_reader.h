#pragma once

#include "jov_view_chart/core/k_line_entity.h"

#include <QByteArrayView>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// Candle history answers read straight from their bytes, without a value
// tree: rows [open time, open, high, low, close, volume, ...] or objects
// naming those cells, bare or wrapped in an object with a result code.
namespace kw::exchange_shared {

// Rows that are objects, their cells named. Where a cell has several names,
// the first of them the row holds decides, wherever it stands in the row.
struct CandleRowFields {
  std::array<std::string_view, 3> openTime;
  std::string_view open;
  std::string_view high;
  std::string_view low;
  std::string_view close;
  std::array<std::string_view, 2> volume;
  // An open time of ten digits counts seconds; any other, milliseconds.
  bool tenDigitSeconds = false;
};

// Where an answer keeps its rows and how it tells success.
struct CandleEnvelope {
  // The member of the answer object holding the object that holds the rows
  // ("result"), or none when the answer object holds them itself; then the
  // member that is the rows array ("list", "data"), or none when the answer
  // is the rows array itself.
  std::string_view resultKey;
  std::string_view rowsKey;
  // The top member holding the result code (none: no code), and the code of
  // success as a text. A numeric code reads as success only where
  // numericCode allows it and its value is 0.
  std::string_view codeKey;
  std::string_view okCode;
  bool numericCode = false;
  // Whether a price that reads as infinite or not a number stays so (as the
  // tree's plain reader gives it) or reads as 0.
  bool keepsNonFinite = false;
  // Rows as a reader that refuses the answer reads them: each must open with
  // an integer number, and a shorter row reads its missing cells as 0. Any
  // other row leaves the answer to the tree.
  bool strictRows = false;
  // Rows as objects named so; none: rows as arrays. Object rows are never
  // strict: a row without an open time above 0 is dropped. A null or a
  // boolean among the named cells, or an array or object there, leaves the
  // answer to the tree, as does a name given twice in one row.
  const CandleRowFields* objectRows = nullptr;
};

// The candles of the rows in the exchange's order, when the answer is the
// plain form: the rows array, or an object whose code is the success code
// and which holds the rows array where the envelope says, each row an array
// of texts, numbers, booleans or nulls (or an object, where the envelope
// names its cells). Unless strictRows, rows shorter than six cells or whose
// open time is no integer above 0 are dropped, as the tree's row readers
// drop them; other members, at any depth outside the rows, are skipped. Anything else (a
// refusal, another shape, a row holding an array or an object in its first
// six cells, text that is no JSON) gives none: the caller then reads the
// answer through the tree, which decides.
std::optional<std::vector<KLineEntity>> readEnvelopedCandles(QByteArrayView utf8, const CandleEnvelope& envelope);

// The two roads readEnvelopedCandles takes, for tests that hold one against
// the other. The first reads only the usual answer whose rows are arrays of
// plain texts (none for anything else, and for envelopes of strict or
// object rows); the second is the whole rule. Where the first gives
// candles, the second gives the same.
std::optional<std::vector<KLineEntity>> readPlainTextCandleRows(QByteArrayView utf8, const CandleEnvelope& envelope);
std::optional<std::vector<KLineEntity>> readEnvelopedCandlesWithTheParser(QByteArrayView utf8,
                                                                          const CandleEnvelope& envelope);

// The candles oldest first, candles of one open time in the order they came
// (a stable sort). Rows already in order, or newest first with no two of one
// time, as the exchanges send them, are put in order without a sort.
void sortByOpenTime(std::vector<KLineEntity>& candles);

}  // namespace kw::exchange_shared
