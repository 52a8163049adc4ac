// Reading the stored order rows and pairing them into trades.
#include "blueprint_app/services/blueprint_runtime_payload_search.h"
#include "blueprint_app/services/live_manager/blueprint_live_runtime_manager_scenes.h"
#include "foundation/json_reader.h"
#include "pages/window/blueprints_order/controller/blue_prints_order_record_controller.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kw {

namespace {

using Search = BlueprintRuntimePayloadSearch;
using Record = BluePrintsOrderTradeRecord;
using Row = detail::BlueprintLiveOrderRow;

constexpr double kEpsilon = Record::kEpsilon;
constexpr int kMaxSearchDepth = 5;

// The raw payload's key sets, with "_" removed and in lower case.
enum KeySet : quint8 {
  fillPriceKeys,
  orderPriceKeys,
  executedQuantityKeys,
  orderQuantityKeys,
  symbolKeys,
  sideKeys,
  orderTypeKeys,
  statusKeys,
  reduceOnlyKeys,
  closeAllKeys,
  quoteAmountKeys,
  keySetCount
};

const std::array<QSet<QString>, keySetCount>& keySets() {
  static const std::array<QSet<QString>, keySetCount> sets = {
      QSet<QString>{QStringLiteral("avgprice"), QStringLiteral("avgpx"), QStringLiteral("fillprice"),
                    QStringLiteral("filledprice"), QStringLiteral("executedprice")},
      QSet<QString>{QStringLiteral("price"), QStringLiteral("px"), QStringLiteral("p")},
      QSet<QString>{QStringLiteral("executedqty"), QStringLiteral("executedquantity"), QStringLiteral("filledqty"),
                    QStringLiteral("fillqty"), QStringLiteral("cumqty"), QStringLiteral("accfillqty")},
      QSet<QString>{QStringLiteral("quantity"), QStringLiteral("qty"), QStringLiteral("size"), QStringLiteral("sz"),
                    QStringLiteral("q")},
      QSet<QString>{QStringLiteral("symbol"), QStringLiteral("instid")},
      QSet<QString>{QStringLiteral("side"), QStringLiteral("s")},
      QSet<QString>{QStringLiteral("ordertype"), QStringLiteral("ordtype")},
      QSet<QString>{QStringLiteral("status"), QStringLiteral("state")},
      QSet<QString>{QStringLiteral("reduceonly")},
      QSet<QString>{QStringLiteral("closeall")},
      QSet<QString>{QStringLiteral("quoteqty"), QStringLiteral("quotequantity"), QStringLiteral("quoteamount"),
                    QStringLiteral("cumquote"), QStringLiteral("notional"), QStringLiteral("ordervalue"),
                    QStringLiteral("executedvalue"), QStringLiteral("amount")}};
  return sets;
}

// Every key of the sets, with the sets it belongs to as bits.
const QHash<QString, quint32>& setsByKey() {
  static const QHash<QString, quint32> byKey = [] {
    QHash<QString, quint32> out;
    for (int set = 0; set < keySetCount; ++set) {
      for (const QString& key : keySets()[set]) out[key] |= 1u << set;
    }
    return out;
  }();
  return byKey;
}

// The row columns, made once with their hash: a reload reads them on every
// one of up to a thousand rows.
const Key kExchangeOrderId{"exchangeOrderId"};
const Key kSymbol{"symbol"};
const Key kSide{"side"};
const Key kOrderType{"orderType"};
const Key kStatus{"status"};
const Key kRawJson{"rawJson"};
const Key kQuantity{"quantity"};
const Key kPrice{"price"};
const Key kCreatedAtMs{"createdAtMs"};
const Key kUpdatedAtMs{"updatedAtMs"};
const Key kClientOrderId{"clientOrderId"};
const Key kRequestId{"requestId"};
const Key kMountId{"mountId"};
const Key kAccountKey{"accountKey"};
const Key kPlatform{"platform"};
const Key kMarketType{"marketType"};
const Key kRuntimeMode{"runtimeMode"};
const Key kIntentId{"intentId"};
const Key kSourceNodeId{"sourceNodeId"};
const Key kReason{"reason"};

// The row keys whose merged value is the first non-empty text.
const std::array<const Key*, 15> kMergedTextKeys = {
    &kClientOrderId, &kExchangeOrderId, &kRequestId, &kMountId,    &kAccountKey,
    &kPlatform,      &kMarketType,      &kRuntimeMode, &kSymbol,   &kSide,
    &kIntentId,      &kSourceNodeId,    &kStatus,    &kReason,     &kRawJson};

QString trimmedText(const Value& value) {
  if (!value.isString()) return Search::text(value).trimmed();
  const QString& text = value.stringRef();
  if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace())) return text;
  return text.trimmed();
}

QString rowText(const Value& row, const Key& key) { return trimmedText(row.get(key)); }

bool usable(double value) { return std::isfinite(value) && value > kEpsilon; }

// The first finite value above 1e-7, each read only when the ones before
// it gave none.
template <typename... Reads>
double firstPositiveDouble(const Reads&... reads) {
  double value = 0;
  return ((usable(value = reads())) || ...) ? value : 0;
}

bool isAscii(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Whether the text, upper-cased, contains `word` (given in upper case), or
// lower-cased contains it (given in lower case). ASCII text, all the
// exchanges send, is searched in place; other text is case-converted first.
bool containsWord(const QString& text, std::string_view word) {
  if (!isAscii(text)) {
    const bool upper = std::any_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    const QLatin1String needle(word.data(), static_cast<qsizetype>(word.size()));
    return (upper ? text.toUpper() : text.toLower()).contains(needle);
  }
  const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  const qsizetype n = static_cast<qsizetype>(word.size());
  for (qsizetype at = 0; at + n <= text.size(); ++at) {
    qsizetype i = 0;
    while (i < n && fold(text[at + i].unicode()) == fold(static_cast<char16_t>(word[size_t(i)]))) ++i;
    if (i == n) return true;
  }
  return false;
}

// A key without its "_" and in lower case; the key itself, with no copy,
// when it already is.
QString normalizedKey(const QString& key) {
  for (const QChar c : key) {
    if (c == u'_' || c.isUpper()) return QString(key).remove(u'_').toLower();
  }
  return key;
}

char16_t codeUnit(QChar c) { return c.unicode(); }
char16_t codeUnit(char c) { return static_cast<unsigned char>(c); }

// The key sets a payload key belongs to, as bits. An ASCII key is folded
// ("_" dropped, lower case) into two words on the stack and found in a
// small open table, with no text built; other keys take the text way.
class KeySetTable {
 public:
  static const KeySetTable& instance() {
    static const KeySetTable table;
    return table;
  }

  quint32 setsOf(const QString& key) const {
    const std::optional<quint32> sets = asciiSetsOf(QStringView(key));
    return sets ? *sets : setsByKey().value(normalizedKey(key));
  }

  // The sets of an ASCII key (UTF-16 or UTF-8); nullopt when a character
  // that is not ASCII comes within the first 16 that count.
  template <typename Chars>
  std::optional<quint32> asciiSetsOf(const Chars& key) const {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    int length = 0;
    for (const auto unit : key) {
      char16_t c = codeUnit(unit);
      if (c == u'_') continue;
      if (c >= 0x80) return std::nullopt;
      // Longer than every key of the sets, whatever follows.
      if (length == kMaxLength) return 0;
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      const std::uint64_t bits = std::uint64_t(c) << (8 * (length & 7));
      if (length < 8) {
        low |= bits;
      } else {
        high |= bits;
      }
      ++length;
    }
    return find(Folded{{low, high}, length});
  }

  // The same for UTF-8 bytes. A key of at most 16 bytes, ASCII and without
  // "_", as most are, is folded eight bytes at a time.
  std::optional<quint32> asciiSetsOf(std::string_view key) const {
    if (key.size() > size_t(kMaxLength)) return asciiSetsOf<std::string_view>(key);
    std::array<std::uint64_t, 2> words = loadWords(key);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    for (std::uint64_t& word : words) {
      const std::uint64_t underscores = word ^ (kOnes * '_');
      // A byte that is not ASCII, or a "_" (a zero byte of `underscores`).
      if ((word & kHighBits) != 0 || ((underscores - kOnes) & ~underscores & kHighBits) != 0) {
        return asciiSetsOf<std::string_view>(key);
      }
      // Bytes from "A" to "Z" get their 0x20 bit: no byte carries into the next.
      const std::uint64_t fromA = (word + kOnes * (0x80 - 'A')) & kHighBits;
      const std::uint64_t afterZ = (word + kOnes * (0x80 - 'Z' - 1)) & kHighBits;
      word |= (fromA & ~afterZ) >> 2;
    }
    return find(Folded{words, int(key.size())});
  }

 private:
  static constexpr int kMaxLength = 16;
  static constexpr size_t kSlots = 128;  // the 7 bits slot() answers

  struct Folded {
    std::array<std::uint64_t, 2> words{};
    int length = 0;
    bool operator==(const Folded&) const = default;
    size_t slot() const {
      // The high bits of the product depend on every character.
      std::uint64_t h = (words[0] * 0x9e3779b97f4a7c15ull) ^ (words[1] * 0xc2b2ae3d27d4eb4full) ^
                        std::uint64_t(length);
      h ^= h >> 32;
      h *= 0x94d049bb133111ebull;
      return static_cast<size_t>(h >> 57);
    }
  };
  struct Entry {
    Folded key;
    quint32 sets = 0;
  };

  KeySetTable() {
    for (auto it = setsByKey().cbegin(); it != setsByKey().cend(); ++it) {
      Folded folded;
      for (const QChar c : it.key()) {
        folded.words[folded.length / 8] |= std::uint64_t(c.unicode()) << (8 * (folded.length % 8));
        ++folded.length;
      }
      size_t slot = folded.slot();
      while (entries_[slot].sets != 0) slot = (slot + 1) % kSlots;
      entries_[slot] = Entry{folded, it.value()};
    }
  }

  // The bytes of a key of at most 16 bytes as two little-endian words,
  // zero beyond its end, read with whole-word loads that overlap instead of
  // a copy through memory.
  static std::array<std::uint64_t, 2> loadWords(std::string_view key) {
    const char* p = key.data();
    const size_t n = key.size();
    const auto load = [](const char* at, auto word) {
      std::memcpy(&word, at, sizeof(word));
      return std::uint64_t(word);
    };
    if (n >= 8) {
      const std::uint64_t high = n == 8 ? 0 : load(p + n - 8, std::uint64_t()) >> (8 * (16 - n));
      return {load(p, std::uint64_t()), high};
    }
    if (n >= 4) return {load(p, std::uint32_t()) | (load(p + n - 4, std::uint32_t()) << (8 * (n - 4))), 0};
    std::uint64_t low = 0;
    for (size_t i = 0; i < n; ++i) low |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return {low, 0};
  }

  quint32 find(const Folded& folded) const {
    for (size_t slot = folded.slot();; slot = (slot + 1) % kSlots) {
      const Entry& entry = entries_[slot];
      if (entry.sets == 0) return 0;
      if (entry.key == folded) return entry.sets;
    }
  }

  std::array<Entry, kSlots> entries_{};
};

// The sets of the payload keys met at each top-level position, as UTF-8:
// the payloads of one exchange name the same keys in the same order.
// Keys that are not ASCII have every set.
using KeyBytesMemo = std::vector<std::pair<std::string, quint32>>;

// The member filter's view of one payload: the key sets its row reads.
struct MemberFilterContext {
  quint32 sets = 0;
  KeyBytesMemo* memo = nullptr;
  mutable size_t position = 0;  // of the next top-level key
};

// Whether a payload key, as UTF-8, may belong to one of the key sets a row
// reads: the members of other keys are not built. Keys that are not ASCII
// are kept and matched as text.
bool mayNameAKeySet(std::string_view key, const void* context) {
  const auto& filter = *static_cast<const MemberFilterContext*>(context);
  KeyBytesMemo& memo = *filter.memo;
  if (filter.position == memo.size()) memo.emplace_back();
  auto& [memoKey, memoSets] = memo[filter.position++];
  if (memoKey != key) {
    memoKey.assign(key);
    memoSets = KeySetTable::instance().asciiSetsOf(key).value_or(~0u);
  }
  return (memoSets & filter.sets) != 0;
}

// A stored payload as pairing reads it: the top-level members whose keys
// may belong to a key set the row reads, in their order (null, read as the
// empty map, when the payload is missing, does not parse or is not an
// object), and whether a member left out held a nested value.
struct Payload {
  Value members;
  bool droppedContainer = false;
  const Value* stored = nullptr;  // the row's own payload value
};

// The first value of each key set in a payload, as the value search finds
// it: the payload's own keys are read once, in their order, and only a set
// none of them names is looked for in the nested values, over the whole
// payload decoded again when a member left out held one.
//
// The payloads of one exchange name the same keys in the same order, so
// the sets of the key met at each position are kept for the next payload.
class PayloadKeys {
 public:
  using Memo = std::vector<std::pair<QString, quint32>>;

  PayloadKeys(const Payload& payload, Memo& memo)
      : payload_(payload), raw_(payload.members), nested_(payload.droppedContainer) {
    if (!raw_.isMap()) return;
    const KeySetTable& table = KeySetTable::instance();
    size_t position = 0;
    for (const auto& [key, item] : raw_.asMap()) {
      if (item.isMap() || item.isList()) nested_ = true;
      if (position == memo.size()) memo.emplace_back();
      auto& [memoKey, memoSets] = memo[position++];
      if (!QStringEqual{}(memoKey, key)) {
        memoKey = key;
        memoSets = table.setsOf(key);
      }
      quint32 sets = memoSets & ~foundSets_;
      foundSets_ |= sets;
      for (; sets != 0; sets &= sets - 1) values_[std::countr_zero(sets)] = &item;
    }
  }

  const Value& find(KeySet set, Value& scratch) const {
    if ((foundSets_ & (1u << set)) != 0) return *values_[set];
    if (!raw_.isMap()) return scratch = BluePrintsOrderRecordController::findFirstValue(raw_, keySets()[set]);
    if (nested_) {
      if (payload_.droppedContainer && whole_.isNull()) {
        whole_ = BluePrintsOrderRecordController::decodeJsonMap(*payload_.stored);
      }
      for (const auto& [key, item] : (payload_.droppedContainer ? whole_ : raw_).asMap()) {
        scratch = BluePrintsOrderRecordController::findFirstValue(item, keySets()[set], 1);
        if (!scratch.isNull()) return scratch;
      }
    }
    return scratch = Value();
  }
  double number(KeySet set) const {
    Value scratch;
    return Search::toDouble(find(set, scratch));
  }
  QString text(KeySet set) const {
    Value scratch;
    return trimmedText(find(set, scratch));
  }
  // The value, as lower-cased text, is "true" or "1".
  bool isTrue(KeySet set) const {
    Value scratch;
    const Value& value = find(set, scratch);
    if (value.isBool()) return value.toBool();
    const QString lower = trimmedText(value).toLower();
    return lower == QLatin1String("true") || lower == QLatin1String("1");
  }

 private:
  const Payload& payload_;
  const Value& raw_;
  mutable Value whole_;  // the whole payload, once a nested search needs it
  bool nested_ = false;
  quint32 foundSets_ = 0;
  std::array<const Value*, keySetCount> values_{};
};

// The columns of one stored row that pairing reads, each read once: texts
// trimmed, numbers as the value functions read them.
struct OrderColumns {
  QString exchangeOrderId;
  QString symbol;
  QString side;
  QString orderType;
  QString status;
  Value rawJson;  // as stored
  double quantity = 0;
  double price = 0;
  qint64 createdAtMs = 0;
  qint64 updatedAtMs = 0;
};

// The row's entries are walked once: a look-up per column costs more than
// comparing a dozen short keys.
OrderColumns columnsOf(const Value& row) {
  OrderColumns out;
  if (!row.isMap()) return out;
  for (const auto& entry : row.asMap()) {
    const QString& key = entry.first;
    const Value& value = entry.second;
    const auto is = [&key](const Key& column) { return QStringEqual{}(key, column.text()); };
    switch (key.size()) {
      case 4:
        if (is(kSide)) out.side = trimmedText(value);
        break;
      case 5:
        if (is(kPrice)) out.price = Search::toDouble(value);
        break;
      case 6:
        if (is(kSymbol)) out.symbol = trimmedText(value);
        else if (is(kStatus)) out.status = trimmedText(value);
        break;
      case 7:
        if (is(kRawJson)) out.rawJson = value;
        break;
      case 8:
        if (is(kQuantity)) out.quantity = Search::toDouble(value);
        break;
      case 9:
        if (is(kOrderType)) out.orderType = trimmedText(value);
        break;
      case 11:
        if (is(kCreatedAtMs)) out.createdAtMs = Search::toInt(value);
        else if (is(kUpdatedAtMs)) out.updatedAtMs = Search::toInt(value);
        break;
      case 15:
        if (is(kExchangeOrderId)) out.exchangeOrderId = trimmedText(value);
        break;
      default:
        break;
    }
  }
  return out;
}

std::vector<OrderColumns> columnsOfRows(const ValueList& rows) {
  std::vector<OrderColumns> columns;
  columns.reserve(rows.size());
  for (const Value& row : rows) columns.push_back(columnsOf(row));
  return columns;
}

int scoreOf(const OrderColumns& row) {
  int score = 0;
  for (const QString* text : {&row.symbol, &row.side, &row.orderType, &row.status}) {
    if (!text->isEmpty()) ++score;
  }
  if (!trimmedText(row.rawJson).isEmpty()) ++score;
  if (row.quantity > 0) score += 4;
  if (row.price > 0) score += 4;
  if (containsWord(row.status, "FILLED") || containsWord(row.status, "DONE")) score += 2;
  if (containsWord(row.orderType, "close")) score += 3;
  return score;
}

// The rows of one order, best first: the highest score, then the latest
// update.
std::vector<size_t> bestFirst(std::span<const OrderColumns> rows) {
  std::vector<int> scores;
  std::vector<size_t> order;
  for (size_t i = 0; i < rows.size(); ++i) {
    scores.push_back(scoreOf(rows[i]));
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (scores[a] != scores[b]) return scores[a] > scores[b];
    return rows[a].updatedAtMs > rows[b].updatedAtMs;
  });
  return order;
}

// The first non-empty text of the rows in the given order; empty when none.
template <typename Read>
QString firstNonEmptyText(const std::vector<size_t>& order, Read read) {
  for (const size_t i : order) {
    QString text = read(i);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// The columns of one order merged from its rows. The times are taken from
// the rows only when one of them has a time above 0; otherwise the best
// row's stay.
struct MergedColumns {
  OrderColumns columns;
  bool createdFromRows = false;
  bool updatedFromRows = false;
};

MergedColumns mergeColumns(std::span<const OrderColumns> rows) {
  const std::vector<size_t> order = bestFirst(rows);
  const OrderColumns& best = rows[order.front()];
  MergedColumns merged;
  OrderColumns& out = merged.columns;
  const auto first = [&](QString OrderColumns::*column) {
    return firstNonEmptyText(order, [&](size_t i) { return rows[i].*column; });
  };
  out.exchangeOrderId = first(&OrderColumns::exchangeOrderId);
  out.symbol = first(&OrderColumns::symbol);
  out.side = first(&OrderColumns::side);
  out.status = first(&OrderColumns::status);
  out.rawJson = firstNonEmptyText(order, [&](size_t i) { return trimmedText(rows[i].rawJson); });
  QString closeType;
  QString anyType;
  for (const size_t i : order) {
    const QString& type = rows[i].orderType;
    if (type.isEmpty()) continue;
    if (anyType.isEmpty()) anyType = type;
    if (closeType.isEmpty() && containsWord(type, "close")) closeType = type;
  }
  out.orderType = closeType.isEmpty() ? anyType : closeType;
  for (double OrderColumns::*column : {&OrderColumns::quantity, &OrderColumns::price}) {
    const auto found = std::find_if(order.begin(), order.end(), [&](size_t i) { return usable(rows[i].*column); });
    out.*column = found == order.end() ? 0 : rows[*found].*column;
  }
  qint64 created = std::numeric_limits<qint64>::max();
  qint64 updated = 0;
  for (const OrderColumns& row : rows) {
    if (row.createdAtMs > 0) created = std::min(created, row.createdAtMs);
    if (row.updatedAtMs > 0) updated = std::max(updated, row.updatedAtMs);
  }
  merged.createdFromRows = created != std::numeric_limits<qint64>::max();
  merged.updatedFromRows = updated > 0;
  out.createdAtMs = merged.createdFromRows ? created : best.createdAtMs;
  out.updatedAtMs = merged.updatedFromRows ? updated : best.updatedAtMs;
  return merged;
}

// The rows of each order: the rows without an exchange order id one by
// one in their order, then one group per symbol and exchange order id, in
// the order of the groups' first rows. `visit` is called with the row
// indexes of each, in input order.
template <typename Visit>
void forEachOrder(std::span<const OrderColumns> rows, Visit visit) {
  constexpr size_t kNoGroup = std::numeric_limits<size_t>::max();
  std::vector<size_t> groupOfRow(rows.size(), kNoGroup);
  std::vector<size_t> groupSizes;
  QHash<QString, size_t> groupOf;
  groupOf.reserve(qsizetype(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].exchangeOrderId.isEmpty()) {
      const size_t only[] = {i};
      visit(std::span<const size_t>(only));
      continue;
    }
    const QString symbol = rows[i].symbol.toUpper();
    QString key;
    key.reserve(symbol.size() + 1 + rows[i].exchangeOrderId.size());
    key.append(symbol).append(u'|').append(rows[i].exchangeOrderId);
    auto it = groupOf.constFind(key);
    if (it == groupOf.cend()) {
      it = groupOf.insert(key, groupSizes.size());
      groupSizes.push_back(0);
    }
    groupOfRow[i] = *it;
    ++groupSizes[*it];
  }
  // The groups' rows one after another, each group in input order.
  std::vector<size_t> starts(groupSizes.size() + 1, 0);
  for (size_t g = 0; g < groupSizes.size(); ++g) starts[g + 1] = starts[g] + groupSizes[g];
  std::vector<size_t> members(starts.back());
  std::vector<size_t> filled(starts.begin(), starts.end() - 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    if (groupOfRow[i] != kNoGroup) members[filled[groupOfRow[i]]++] = i;
  }
  for (size_t g = 0; g < groupSizes.size(); ++g) {
    visit(std::span<const size_t>(members.data() + starts[g], groupSizes[g]));
  }
}

// The key sets a row may read of its payload: its own columns come first
// when they are set, and so do its price and quantity, once usable.
quint32 setsReadFor(const OrderColumns& row) {
  quint32 sets = (1u << fillPriceKeys) | (1u << executedQuantityKeys) | (1u << reduceOnlyKeys) |
                 (1u << closeAllKeys) | (1u << quoteAmountKeys);
  const auto readWhen = [&](bool needed, KeySet set) {
    if (needed) sets |= 1u << set;
  };
  readWhen(!usable(row.price), orderPriceKeys);
  readWhen(!usable(row.quantity), orderQuantityKeys);
  readWhen(row.symbol.isEmpty(), symbolKeys);
  readWhen(row.side.isEmpty(), sideKeys);
  readWhen(row.orderType.isEmpty(), orderTypeKeys);
  readWhen(row.status.isEmpty(), statusKeys);
  return sets;
}

// The memos of one reload, kept from payload to payload.
struct PayloadMemos {
  PayloadKeys::Memo keys;
  KeyBytesMemo keyBytes;
};

Payload decodePayload(const OrderColumns& row, KeyBytesMemo& memo) {
  Payload out;
  out.stored = &row.rawJson;
  if (row.rawJson.isMap()) {
    out.members = row.rawJson;
    return out;
  }
  const QString text = trimmedText(row.rawJson);
  if (text.isEmpty()) return out;
  const MemberFilterContext filter{.sets = setsReadFor(row), .memo = &memo};
  bool droppedContainer = false;
  json::ParseResult parsed = json::parseMembers(text.toUtf8(), &mayNameAKeySet, &filter, &droppedContainer);
  if (parsed.ok() && parsed.value.isMap()) {
    out.members = std::move(parsed.value);
    out.droppedContainer = droppedContainer;
  }
  return out;
}

Row orderOf(const OrderColumns& row, PayloadMemos& memos) {
  Row order;
  // The payload is read here once; the row keeps what pairing needs of it.
  const Payload payload = decodePayload(row, memos.keyBytes);
  const PayloadKeys raw(payload, memos.keys);
  // What the exchange reports as executed comes before the requested size
  // and limit price the row was written with.
  const double executed = std::fabs(raw.number(executedQuantityKeys));
  order.reportsExecution = usable(executed);
  order.price = firstPositiveDouble([&] { return raw.number(fillPriceKeys); }, [&] { return row.price; },
                                    [&] { return raw.number(orderPriceKeys); });
  order.quantity = firstPositiveDouble([&] { return executed; }, [&] { return row.quantity; },
                                       [&] { return raw.number(orderQuantityKeys); });
  const auto rowOrRaw = [&](const QString& own, KeySet set) { return own.isEmpty() ? raw.text(set) : own; };
  order.symbol = rowOrRaw(row.symbol, symbolKeys).toUpper();
  order.direction = BluePrintsOrderRecordController::normalizeDirection(rowOrRaw(row.side, sideKeys));
  order.orderType = rowOrRaw(row.orderType, orderTypeKeys);
  order.status = rowOrRaw(row.status, statusKeys);
  order.closesPosition = raw.isTrue(reduceOnlyKeys) || raw.isTrue(closeAllKeys);
  order.quoteAmount = raw.number(quoteAmountKeys);
  order.timeMs = row.updatedAtMs < 1 ? row.createdAtMs : row.updatedAtMs;
  return order;
}

}  // namespace

// ---- Orders ----------------------------------------------------------------------

bool detail::BlueprintLiveOrderRow::isCloseOrder() const { return closesPosition || containsWord(orderType, "close"); }

bool detail::BlueprintLiveOrderRow::isCancelOrder() const {
  return containsWord(orderType, "cancel") || containsWord(status, "CANCEL") || containsWord(status, "REMOVED");
}

bool detail::BlueprintLiveOrderRow::statusShowsFill() const {
  return containsWord(status, "FILL") || containsWord(status, "DONE") || containsWord(status, "TRADE");
}

bool detail::BlueprintLiveOrderRow::canAffectTradeRecord() const {
  if (containsWord(status, "REJECTED") || containsWord(status, "SKIPPED")) return false;
  if (containsWord(orderType, "cancel") || symbol.isEmpty() || direction.isEmpty()) return false;
  // An order cancelled after part of it was filled keeps what it traded;
  // one cancelled before any fill traded nothing.
  if (isCancelOrder() && !reportsExecution) return false;
  // An accepted order that is still resting has a size and a limit price,
  // but nothing was traded yet.
  if (!reportsExecution && !statusShowsFill()) return false;
  return std::fabs(quantity) > kEpsilon && price > kEpsilon;
}

// ---- Value functions -------------------------------------------------------------

Value BluePrintsOrderRecordController::findFirstValue(const Value& value, const QSet<QString>& keys, int depth) {
  if (depth >= kMaxSearchDepth) return {};
  if (value.isList()) {
    for (const Value& item : value.asList()) {
      Value found = findFirstValue(item, keys, depth + 1);
      if (!found.isNull()) return found;
    }
    return {};
  }
  if (!value.isMap()) return {};
  const ValueMap& map = value.asMap();
  for (const auto& [key, item] : map) {
    if (keys.contains(normalizedKey(key))) return item;
  }
  for (const auto& [key, item] : map) {
    Value found = findFirstValue(item, keys, depth + 1);
    if (!found.isNull()) return found;
  }
  return {};
}

Value BluePrintsOrderRecordController::decodeJsonMap(const Value& value) {
  if (value.isMap()) return value;
  return BlueprintLiveRuntimeManagerScenes::decodeJsonMap(value);
}

QString BluePrintsOrderRecordController::normalizeDirection(const QString& text) {
  if (text == QLatin1String("BUY") || text == QLatin1String("SELL")) return text;
  const QString upper = text.trimmed().toUpper();
  if (upper == QLatin1String("LONG")) return QStringLiteral("BUY");
  if (upper == QLatin1String("SHORT")) return QStringLiteral("SELL");
  if (upper.contains(QLatin1String("BUY"))) return QStringLiteral("BUY");
  if (upper.contains(QLatin1String("SELL"))) return QStringLiteral("SELL");
  return upper;
}

detail::BlueprintLiveOrderRow BluePrintsOrderRecordController::toLiveOrderRow(const Value& row) {
  PayloadMemos memos;
  return orderOf(columnsOf(row), memos);
}

// ---- Duplicate rows --------------------------------------------------------------

int BluePrintsOrderRecordController::rawOrderRowScore(const Value& row) { return scoreOf(columnsOf(row)); }

Value BluePrintsOrderRecordController::mergeDuplicateRawOrderRows(const ValueList& group) {
  if (group.size() == 1) return group.front();
  std::vector<OrderColumns> rows;
  rows.reserve(group.size());
  for (const Value& row : group) rows.push_back(columnsOf(row));
  const std::vector<size_t> order = bestFirst(rows);
  const MergedColumns merged = mergeColumns(rows);
  const OrderColumns& columns = merged.columns;
  Value out = group[order.front()].shallowCopy();
  for (const Key* key : kMergedTextKeys) {
    if (key == &kRawJson) {
      out.insert(*key, columns.rawJson);
      continue;
    }
    const QString* own = key == &kExchangeOrderId ? &columns.exchangeOrderId
                         : key == &kSymbol        ? &columns.symbol
                         : key == &kSide          ? &columns.side
                         : key == &kStatus        ? &columns.status
                                                  : nullptr;
    out.insert(*key, own ? *own : firstNonEmptyText(order, [&](size_t i) { return rowText(group[i], *key); }));
  }
  out.insert(kOrderType, columns.orderType);
  out.insert(kQuantity, columns.quantity);
  out.insert(kPrice, columns.price);
  if (merged.createdFromRows) out.insert(kCreatedAtMs, columns.createdAtMs);
  if (merged.updatedFromRows) out.insert(kUpdatedAtMs, columns.updatedAtMs);
  return out;
}

ValueList BluePrintsOrderRecordController::dedupeRawOrderRows(const ValueList& rows) {
  ValueList out;
  forEachOrder(columnsOfRows(rows), [&](std::span<const size_t> members) {
    if (members.size() == 1) {
      out.push_back(rows[members.front()]);
      return;
    }
    ValueList group;
    for (const size_t i : members) group.push_back(rows[i]);
    out.push_back(mergeDuplicateRawOrderRows(group));
  });
  return out;
}

// ---- Pairing ---------------------------------------------------------------------

double BluePrintsOrderRecordController::resolveOpenAmount(const Row& order) {
  if (usable(order.quoteAmount)) return order.quoteAmount;
  return std::fabs(order.quantity) * order.price;
}

BluePrintsOrderTradeRecord BluePrintsOrderRecordController::openRecordFromOrder(const Row& order) {
  return Record{.symbol = order.symbol,
                .direction = normalizeDirection(order.direction),
                .openTimeMs = order.timeMs,
                .openAmount = resolveOpenAmount(order),
                .openPrice = order.price,
                .quantity = std::fabs(order.quantity),
                .status = order.status};
}

double BluePrintsOrderRecordController::resolveProfit(const Record& record, double closePrice, double closedQuantity) {
  if (!(record.openPrice > 0 && closePrice > 0 && closedQuantity > 0)) return 0;
  if (record.direction == QLatin1String("BUY")) return (closePrice - record.openPrice) * closedQuantity;
  if (record.direction == QLatin1String("SELL")) return (record.openPrice - closePrice) * closedQuantity;
  return 0;
}

std::vector<size_t> BluePrintsOrderRecordController::prioritizeOpenIndexesForClose(
    const QString& closeDirection, const std::vector<size_t>& openIndexes, const std::vector<Record>& records) {
  QString opposite;
  if (closeDirection == QLatin1String("BUY")) opposite = QStringLiteral("SELL");
  if (closeDirection == QLatin1String("SELL")) opposite = QStringLiteral("BUY");
  std::vector<size_t> out;
  for (const size_t index : openIndexes) {
    const Record& record = records[index];
    if (record.isClosed()) continue;
    // A buy closes shorts and a sell closes longs, never a record of its own
    // side; a close of another direction takes any open record.
    if (opposite.isEmpty() || record.direction == opposite) out.push_back(index);
  }
  return out;
}

void BluePrintsOrderRecordController::applyCloseOrder(std::vector<size_t>& openIndexes, const Row& close,
                                                      std::vector<Record>& records) {
  if (openIndexes.empty()) return;
  const std::vector<size_t> order = prioritizeOpenIndexesForClose(close.direction, openIndexes, records);
  std::vector<size_t> consumed;
  double remaining = std::fabs(close.quantity);
  for (const size_t index : order) {
    if (!(remaining > kEpsilon)) break;
    const Record before = records[index];
    if (before.isClosed()) {
      consumed.push_back(index);
      continue;
    }
    const double q = std::fabs(before.quantity);
    const double closed = remaining >= q ? q : remaining;
    const double profit = resolveProfit(before, close.price, closed);
    Record closedRecord = before.copyWithClose(close.timeMs, close.status, close.price, closed, profit);
    if (closed >= q - kEpsilon) {
      records[index] = std::move(closedRecord);
      consumed.push_back(index);
    } else {
      records.push_back(std::move(closedRecord));
      records[index] = before.copyWithOpenRemainder(q - closed);
    }
    remaining -= closed;
  }
  std::erase_if(openIndexes,
                [&](size_t index) { return std::ranges::find(consumed, index) != consumed.end() || records[index].isClosed(); });
}

std::vector<BluePrintsOrderTradeRecord> BluePrintsOrderRecordController::buildTradeRecords(const ValueList& rows) {
  // Each row's columns are read once; an order of one row is read from
  // them as they stand, the rows of one exchange order are merged first.
  std::vector<Row> orders;
  orders.reserve(rows.size());
  const std::vector<OrderColumns> columns = columnsOfRows(rows);
  std::vector<OrderColumns> group;
  PayloadMemos memos;
  forEachOrder(columns, [&](std::span<const size_t> members) {
    if (members.size() == 1) {
      Row order = orderOf(columns[members.front()], memos);
      if (order.canAffectTradeRecord()) orders.push_back(std::move(order));
      return;
    }
    group.clear();
    for (const size_t i : members) group.push_back(columns[i]);
    Row order = orderOf(mergeColumns(group).columns, memos);
    if (order.canAffectTradeRecord()) orders.push_back(std::move(order));
  });
  std::vector<size_t> byTime(orders.size());
  for (size_t i = 0; i < byTime.size(); ++i) byTime[i] = i;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [&](size_t a, size_t b) { return orders[a].timeMs < orders[b].timeMs; });
  std::vector<Record> records;
  records.reserve(orders.size());
  QHash<QString, std::vector<size_t>> openBySymbol;
  for (const size_t next : byTime) {
    const Row& order = orders[next];
    if (order.isCloseOrder()) {
      const auto it = openBySymbol.find(order.symbol);
      if (it != openBySymbol.end()) applyCloseOrder(*it, order, records);
      continue;
    }
    openBySymbol[order.symbol].push_back(records.size());
    records.push_back(openRecordFromOrder(order));
  }
  std::vector<Record> listed;
  listed.reserve(records.size());
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->isListed) listed.push_back(std::move(*it));
  }
  return listed;
}

BluePrintsOrderSummary BluePrintsOrderRecordController::summaryOf(const std::vector<Record>& records) {
  BluePrintsOrderSummary summary;
  summary.recordCount = static_cast<int>(records.size());
  for (const Record& record : records) {
    if (!record.isClosed()) continue;
    ++summary.closedCount;
    summary.totalProfit += record.profit;
    if (record.profit > 0) ++summary.winCount;
  }
  if (summary.closedCount > 0) summary.winRate = double(summary.winCount) / summary.closedCount * 100;
  return summary;
}

}  // namespace kw
