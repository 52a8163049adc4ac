#include "blueprint_app/services/backtest/blueprint_backtest_scene_compaction.h"

#include "blueprint_core/services/runtime/runtime_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace kw::backtest_scene {

const std::array<ListRule, 8> kListRules = {{{u"spans", 320},
                                             {u"points", 960},
                                             {u"levels", 0},
                                             {u"lines", 0},
                                             {u"boxes", 0},
                                             {u"bars", 320},
                                             {u"rows", 0},
                                             {u"items", 360}}};

namespace {

const QString kLayers = QStringLiteral("layers");
const QString kNodes = QStringLiteral("nodes");
const QString kId = QStringLiteral("id");
const QString kReplace = QStringLiteral("replace");
const QString kReplaceLists = QStringLiteral("__replaceLists");
const QString kListLimits = QStringLiteral("__listLimits");
const QString kSceneKey = QStringLiteral("chart.visual.scene");
const QString kScenePatchKey = QStringLiteral("chart.visual.scene.patch");
const Key kLayersKey(kLayers);
const Key kNodesKey(kNodes);

// A map of `keys` in order, their values null: a copy of it takes its table
// and entries as they are, for its values to be written in their places.
ValueMap placedKeys(std::initializer_list<QString> keys) {
  ValueMap out;
  out.reserve(keys.size());
  for (const QString& key : keys) out.emplace(key, Value());
  return out;
}

// A copy of a map of placed keys with `items` written in their order: no
// key is hashed or looked for, as a map built key by key did for every
// layer of every message.
template <typename... Items>
Value filledIn(const ValueMap& placed, Items&&... items) {
  ValueMap out = placed;
  auto place = out.begin();
  (((place++).value() = Value(std::forward<Items>(items))), ...);
  return Value(std::move(out));
}

const ValueMap kLayerPatchKeys = placedKeys({kId, kNodes});
const ValueMap kScenePatchKeys = placedKeys({QStringLiteral("mode"), kLayers});

// Whether containers copy on write, asked once: the answer never changes,
// and a message asks it for every entry and item it passes on, so that the
// copy it stands for under copy-on-write stays in line.
const bool kCopiesOnWrite = detail::copiesOnWrite();

// The list keys as strings, in the rules' order, made once with the
// file's other keys: every key of every node read is matched against them,
// and a function's own constant checked its guard at each match.
const std::array<QString, 8> kListKeys = [] {
  std::array<QString, 8> out;
  for (size_t r = 0; r < kListRules.size(); ++r) out[r] = QString::fromUtf16(kListRules[r].key);
  return out;
}();
const std::array<QString, 8>& listKeys() { return kListKeys; }

// A bit per append list rule (one with a cap), in the rules' order.
const unsigned kAppendRules = [] {
  unsigned out = 0;
  for (size_t r = 0; r < kListRules.size(); ++r)
    if (kListRules[r].limit > 0) out |= 1u << r;
  return out;
}();

// The rules of the bits set in `rules`, in the rules' order: a node holds
// one or two of the eight lists, and its reads after the first pass only
// visit those it holds.
template <typename F>
void forEachRule(unsigned rules, F&& f) {
  for (; rules != 0; rules &= rules - 1) f(static_cast<size_t>(std::countr_zero(rules)));
}

// The "__listLimits" of each set of append list rules (a bit per rule),
// made once: every patch of a node with those lists carries the same map,
// and one made for each node met (thousands of order plots in a year) was
// an allocation and an insert per list.
const std::array<Value, 1u << kListRules.size()> kListLimitsOfRules = [] {
  std::array<Value, 1u << kListRules.size()> out;
  for (unsigned rules = 1; rules < out.size(); ++rules) {
    if ((rules & ~kAppendRules) != 0) continue;
    Value limits = Value::map();
    forEachRule(rules, [&](size_t r) { limits.insert(listKeys()[r], static_cast<qint64>(kListRules[r].limit)); });
    out[rules] = std::move(limits);
  }
  return out;
}();

// The rule index of a list key, -1 for any other key; one comparison at
// most, as every key of a scene node passes here on every message. Each
// case knows the size of the rule keys it compares with, so the characters
// are compared as a block of that constant size, in line.
int listKeyIndex(const QString& key) {
  const auto is = [&](int r) {
    const char16_t* rule = kListRules[static_cast<size_t>(r)].key;
    return std::memcmp(key.constData(), rule, static_cast<size_t>(key.size()) * sizeof(char16_t)) == 0 ? r : -1;
  };
  switch (key.size()) {
    case 4: return key.front() == u'b' ? is(5) : key.front() == u'r' ? is(6) : -1;
    case 5:
      switch (key.front().unicode()) {
        case u's': return is(0);
        case u'l': return is(3);
        case u'b': return is(4);
        case u'i': return is(7);
        default: return -1;
      }
    case 6: return key.front() == u'p' ? is(1) : key.front() == u'l' ? is(2) : -1;
    default: return -1;
  }
}

bool isListKey(const QString& key) { return listKeyIndex(key) >= 0; }

// Compared in line, as a block of the key's constant size: every key of
// every node read passes here.
bool isNodesKey(const QString& key) {
  constexpr std::u16string_view nodes = u"nodes";
  return key.size() == static_cast<qsizetype>(nodes.size()) &&
         std::memcmp(key.constData(), nodes.data(), nodes.size() * sizeof(char16_t)) == 0;
}

// The longest list a quiet node may hold to be kept by identity.
constexpr size_t kQuietNodeListItems = 64;

// A 128-bit digest over a value as the compact JSON writer would print it:
// kinds that print alike digest alike (a non-finite real or a run object as
// null, a secret as "***", a series as the list of its numbers), so two
// values digest equal exactly when their texts are equal, short of a
// collision. It walks the value once and builds no text.
class SignatureDigest {
 public:
  // Exact: kinds that print alike stay apart too (a NaN from null, a series
  // from a list, one run object from another), so equal digests mean equal
  // copies.
  explicit SignatureDigest(bool exact = false) : exact_(exact) {}

  void value(const Value& v) {
    if (exact_ && !v.isMap() && !v.isList()) {
      tag(100 + static_cast<quint64>(v.kind()));
      if (v.isObject()) word(reinterpret_cast<quintptr>(v.asObject().get()));
      if (v.isReal() && !v.isBigInteger()) return word(std::bit_cast<quint64>(v.toDouble()));
    }
    switch (v.kind()) {
      case Value::Kind::null:
      case Value::Kind::object: tag(Tag::null); break;
      case Value::Kind::boolean:
        tag(Tag::boolean);
        word(v.toBool() ? 1 : 0);
        break;
      case Value::Kind::integer:
        tag(Tag::integer);
        word(static_cast<quint64>(v.toInt()));
        break;
      case Value::Kind::real: real(v.toDouble()); break;
      case Value::Kind::bigInteger: {
        const QByteArray& digits = v.bigIntegerDigits();
        tag(Tag::bigInteger);
        bytes(digits.constData(), static_cast<size_t>(digits.size()));
        break;
      }
      case Value::Kind::string: string(v.stringRef()); break;
      case Value::Kind::secret: string(QStringLiteral("***")); break;
      case Value::Kind::list:
        open(Tag::list, v.asList().size());
        for (const Value& item : v.asList()) value(item);
        break;
      case Value::Kind::map:
        open(Tag::map, v.asMap().size());
        for (const auto& [key, item] : v.asMap()) entry(key, item);
        break;
      case Value::Kind::realSeries:
        open(Tag::list, v.asRealSeries().size());
        for (const double d : v.asRealSeries()) real(d);
        break;
      case Value::Kind::intSeries:
        open(Tag::list, v.asIntSeries().size());
        for (const qint64 n : v.asIntSeries()) {
          tag(Tag::integer);
          word(static_cast<quint64>(n));
        }
        break;
    }
  }
  void entry(const QString& key, const Value& item) {
    string(key);
    value(item);
  }
  void open(quint64 kind, size_t size) {
    tag(kind);
    word(size);
  }
  // Closes a map whose entry count was not known when it opened.
  void close(size_t size) { word(size); }
  void result(quint64 (&out)[2]) const {
    out[0] = finish(a_ ^ (b_ >> 7));
    out[1] = finish(b_ + a_);
  }
  SceneSignature signature() const {
    SceneSignature out;
    result(out.words);
    return out;
  }
  QByteArray result() const {
    quint64 out[2];
    result(out);
    return QByteArray(reinterpret_cast<const char*>(out), sizeof out);
  }

  struct Tag {
    static constexpr quint64 null = 1, boolean = 2, integer = 3, real = 4, bigInteger = 5, string = 6, list = 7,
                             map = 8;
  };

 private:
  void tag(quint64 t) { word(t * 0x9E3779B97F4A7C15ull); }
  void real(double d) {
    if (!std::isfinite(d)) return tag(Tag::null);
    tag(Tag::real);
    word(std::bit_cast<quint64>(d));  // -0.0 stays apart from 0.0, as in the text
  }
  void string(const QString& text) {
    tag(Tag::string);
    // The characters where they stand: utf16() gives a text that does not
    // own its characters (a literal's) a copy of its own first, so a digest
    // of a scene key made from a literal allocated, and wrote the key.
    bytes(reinterpret_cast<const char*>(text.constData()), static_cast<size_t>(text.size()) * 2);
  }
  void bytes(const char* data, size_t size) {
    word(size);
    for (; size >= 8; data += 8, size -= 8) {
      quint64 w;
      std::memcpy(&w, data, 8);
      word(w);
    }
    quint64 tail = 0;
    std::memcpy(&tail, data, size);
    word(tail);
  }
  // Two independent multiply-rotate lanes.
  void word(quint64 w) {
    a_ = std::rotl((a_ ^ w) * 0xBF58476D1CE4E5B9ull, 31);
    b_ = std::rotl(b_ + w * 0x94D049BB133111EBull, 27) * 0xD6E8FEB86659FD93ull;
  }
  static quint64 finish(quint64 h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
  }
  bool exact_;
  quint64 a_ = 0x243F6A8885A308D3ull;
  quint64 b_ = 0x13198A2E03707344ull;
};

// A layer's or node's id, looked for first where the chart writers put it,
// ahead of every other key: a message reads the id of every layer twice and
// of every node it reads, and puts it in every patch that sends a node's id
// alone.
const Value& idEntry(const Value& map) {
  static const Key key(kId);
  const auto& entries = map.asMap().values_container();
  return !entries.empty() && QStringEqual{}(entries.front().first, kId) ? entries.front().second : map.get(key);
}

QString idOf(const Value& map) {
  const Value& id = idEntry(map);
  return id.isString() ? id.stringRef() : runtime::valueText(id);
}

bool sharesContainer(const Value& value) {
  return value.isMap() || value.isList() || value.isRealSeries() || value.isIntSeries();
}

// The record of an entry kept, made from the tracker's own copy (see
// SceneEntriesSeen::Bits).
SceneEntriesSeen::Bits entryBits(const QString& key, const Value& item) {
  SceneEntriesSeen::Bits out{key.constData(), key.size()};
  out.kind = item.kind();
  switch (item.kind()) {
    case Value::Kind::boolean:
      out.word = item.toBool() ? 1 : 0;
      break;
    case Value::Kind::integer:
      out.word = static_cast<quint64>(item.toInt());
      break;
    case Value::Kind::real:
      out.word = std::bit_cast<quint64>(item.toDouble());
      break;
    case Value::Kind::string:
      out.word = reinterpret_cast<quintptr>(item.stringRef().constData());
      out.textSize = item.stringRef().size();
      break;
    default:
      break;
  }
  return out;
}

// Whether `item` is the value `known` was made of, to the bit, told from the
// record alone: true only where sameValueBits is. False tells nothing of a
// text spelled anew or a kind the record keeps no bits of.
bool sameAsRecorded(const SceneEntriesSeen::Bits& known, const Value& item) {
  if (known.kind != item.kind()) return false;
  // Most of a node's meta entries are texts: told before the other kinds.
  if (known.kind == Value::Kind::string) {
    const QString& text = item.stringRef();
    return known.word == reinterpret_cast<quintptr>(text.constData()) && known.textSize == text.size();
  }
  switch (known.kind) {
    case Value::Kind::null:
      return true;
    case Value::Kind::boolean:
      return known.word == (item.toBool() ? 1u : 0u);
    case Value::Kind::integer:
      return known.word == static_cast<quint64>(item.toInt());
    case Value::Kind::real:
      return known.word == std::bit_cast<quint64>(item.toDouble());
    default:
      return false;
  }
}

// Compares a map's entries, one at a time in order, with those seen last.
class EntriesMatch {
 public:
  explicit EntriesMatch(const SceneEntriesSeen* seen)
      : seen_(seen && seen->kept ? seen : nullptr), count_(seen_ ? seen_->bits.size() : 0) {}
  void next(const QString& key, const Value& item) {
    if (!seen_) return;
    if (at_ < count_ && QStringEqual{}(seen_->entries[at_].first, key) && sameValue(item)) {
      ++at_;
      return;
    }
    seen_ = nullptr;
  }
  // The entry compared when its key is, at its place, the very text seen
  // there (a held copy, so it spells the same, as QStringEqual takes it):
  // then it is that meta key again, and the caller need not tell what kind
  // of key it is. False, having compared nothing, for any other key. Its
  // record alone is read while the entry is as it was.
  bool nextSameKey(const QString& key, const Value& item) {
    if (!seen_ || at_ >= count_) return false;
    const SceneEntriesSeen::Bits& known = seen_->bits[at_];
    if (known.key != key.constData() || known.keySize != key.size()) return false;
    if (sameValue(item))
      ++at_;
    else
      seen_ = nullptr;
    return true;
  }
  bool same() const { return seen_ && at_ == count_; }

 private:
  // sameValueBits of the entry at `at_` and `item`, its record read first.
  bool sameValue(const Value& item) const {
    return sameAsRecorded(seen_->bits[at_], item) || sameValueBits(seen_->entries[at_].second, item);
  }

  const SceneEntriesSeen* seen_;
  size_t count_;  // the entries seen, counted once
  size_t at_ = 0;
};

// Keeps the entries about to be digested, while none holds a container.
class EntriesKeep {
 public:
  // Room is made for `entries` at once: a node first met (thousands of
  // order plots in a year) grew its list one doubling at a time, an
  // allocation, a move and a free for each.
  EntriesKeep(SceneEntriesSeen* seen, size_t entries) : seen_(seen) {
    if (!seen_) return;
    seen_->entries.clear();
    seen_->bits.clear();
    seen_->entries.reserve(entries);
    seen_->bits.reserve(entries);
    seen_->kept = true;
  }
  void add(const QString& key, const Value& item) {
    if (!seen_ || !seen_->kept) return;
    if (sharesContainer(item)) {
      seen_->entries.clear();
      seen_->bits.clear();
      seen_->kept = false;
      return;
    }
    const auto& [heldKey, heldItem] = seen_->entries.emplace_back(key, item);
    seen_->bits.push_back(entryBits(heldKey, heldItem));
  }

 private:
  SceneEntriesSeen* seen_;
};

// What a node holds under a list key that holds no list: a null value at
// namespace scope, so that the reads that start from it check no guard.
const Value kNoList;
const Value& noList() { return kNoList; }

// A layer or node read in one pass: its meta signature and its lists by
// rule, read in place (valid while the map is held and not written): a
// message reads every node written since the last, and a copy of each list
// counted its holders up and down.
struct SceneItem {
  SceneSignature meta;
  std::array<const Value*, 8> lists = filledWith(&noList());  // noList() where the key is missing or holds no list
  // A bit per rule whose key holds a list.
  unsigned present = 0;
  // Where the node's entries end but for the list keys after all others
  // (whatever they hold), when no list key stands before another key: the
  // entries metaEntries(node, false) keeps, told as they were read.
  std::optional<size_t> metaEnd;

  static std::array<const Value*, 8> filledWith(const Value* none) {
    std::array<const Value*, 8> out;
    out.fill(none);
    return out;
  }
};

// With `seen` (and the signature `known` it gave), meta entries the same as
// those seen give `known` again without a digest; `seen` is kept up to date.
SceneItem readSceneItem(const Value& map, SceneEntriesSeen* seen = nullptr, const SceneSignature* known = nullptr) {
  SceneItem out;
  EntriesMatch match(known ? seen : nullptr);
  size_t at = 0;
  size_t beforeLists = 0;                      // one past the last entry of a key other than a list's
  size_t firstList = static_cast<size_t>(-1);  // the first entry of a list key
  for (const auto& [key, item] : map.asMap()) {
    ++at;
    // The seen entries are meta entries only: a key met as one of them is
    // not looked at again.
    if (match.nextSameKey(key, item)) {
      beforeLists = at;
      continue;
    }
    if (const int r = listKeyIndex(key); r >= 0) {
      firstList = std::min(firstList, at - 1);
      if (item.isList()) {
        out.lists[static_cast<size_t>(r)] = &item;
        out.present |= 1u << r;
      }
    } else {
      beforeLists = at;
      if (!isNodesKey(key)) match.next(key, item);
    }
  }
  if (firstList >= beforeLists) out.metaEnd = beforeLists;
  if (known && match.same()) {
    out.meta = *known;
    return out;
  }
  SignatureDigest digest;
  EntriesKeep keep(seen, map.size());
  digest.open(SignatureDigest::Tag::map, 0);
  size_t kept = 0;
  for (const auto& [key, item] : map.asMap()) {
    if (isNodesKey(key) || listKeyIndex(key) >= 0) continue;
    digest.entry(key, item);
    keep.add(key, item);
    ++kept;
  }
  digest.close(kept);
  out.meta = digest.signature();
  return out;
}

// A layer's header read in one pass: the meta signature hashSceneMeta gives
// and a signature of its keys but "nodes", in order. A receiver writes a
// header key it holds in its place, so a header sent over one that has the
// same keys in the same order leaves the layer as sending it whole would;
// a key "replace" would be read as the patch's own, so such a header never
// travels alone.
ChartSceneProgressTracker::LayerTrack readLayerHeader(const Value& layer) {
  SignatureDigest meta;
  SignatureDigest keys;
  meta.open(SignatureDigest::Tag::map, 0);
  keys.open(SignatureDigest::Tag::list, 0);
  size_t kept = 0;
  size_t named = 0;
  bool patchable = true;
  SceneEntriesSeen seen;
  EntriesKeep keep(&seen, layer.size());
  for (const auto& [key, item] : layer.asMap()) {
    if (isNodesKey(key)) continue;
    keep.add(key, item);
    keys.entry(key, Value());
    ++named;
    if (key == kReplace) patchable = false;
    if (!isListKey(key)) {
      meta.entry(key, item);
      ++kept;
    }
  }
  meta.close(kept);
  keys.close(named);
  return {meta.result(), keys.result(), patchable, std::move(seen)};
}

// Whether a layer's header is the one `known` was read from, entry by entry:
// then it reads as `known` again.
bool sameLayerHeader(const Value& layer, const ChartSceneProgressTracker::LayerTrack& known) {
  EntriesMatch match(&known.seen);
  for (const auto& [key, item] : layer.asMap())
    if (!isNodesKey(key)) match.next(key, item);
  return match.same();
}

// A layer patch's header: the layer's entries but "nodes", its id as sent.
Value layerHeaderPatch(const Value& layer, const QString& layerId) {
  const ValueMap& entries = layer.asMap();
  ValueMap out;
  out.reserve(entries.size() + 1);
  out.emplace(kId, layerId);
  for (const auto& [key, item] : entries)
    if (!isNodesKey(key) && !QStringEqual{}(key, kId)) out.emplace(key, deepCloneJsonValue(item));
  return Value(std::move(out));
}

// Deep copies of a map's entries except the list keys (and "nodes" when asked).
// Built as a container of its own, sized once with `room` more entries for
// the keys its caller adds: the source's keys are distinct, so each is
// placed without a look-up of the map being built, and a map grown past
// its size places every entry again.
// `tailFrom`, when known, is where the keys left out start, all of them
// after every key kept: a scene node's read tells so of its list keys, for
// a copy that keeps its "nodes" key.
Value metaEntries(const Value& map, bool withoutNodes, size_t room = 0, std::optional<size_t> tailFrom = {}) {
  const ValueMap& entries = map.asMap();
  const auto dropped = [&](const QString& key) { return isListKey(key) || (withoutNodes && isNodesKey(key)); };
  if (kCopiesOnWrite) {
    // Under copy-on-write an entry's copy is the entry itself. Where the
    // keys left out all come last (as a scene node's lists mostly do), the
    // map is copied whole, its table with it, and the tail let go: no entry
    // is placed again.
    const auto& ordered = entries.values_container();
    size_t keep = ordered.size();
    if (tailFrom) {
      keep = *tailFrom;
    } else {
      while (keep > 0 && dropped(ordered[keep - 1].first)) --keep;
    }
    if (tailFrom || std::none_of(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(keep),
                                 [&](const auto& entry) { return dropped(entry.first); })) {
      // The copy goes into room made for the keys let go and those to come:
      // a node patch puts its lists back and adds its own keys, and a copy
      // sized to the source grew its entries' vector again for them (an
      // allocation more, every entry moved).
      ValueMap out;
      out.reserve(ordered.size() + room);
      out = entries;
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(keep), out.end());
      // Grown only when the keys to come would pass the table's load: a
      // reserve below the table's size would shrink it, placing every
      // entry again (the entries' vector grows on its own, moving them).
      if (static_cast<float>(out.size() + room) > out.max_load_factor() * static_cast<float>(out.bucket_count()))
        out.reserve(out.size() + room);
      return Value(std::move(out));
    }
  }
  ValueMap out;
  out.reserve(entries.size() + room);
  for (const auto& [key, item] : entries) {
    if (isListKey(key) || (withoutNodes && isNodesKey(key))) continue;
    out.emplace(key, deepCloneJsonValue(item));
  }
  return Value(std::move(out));
}

// Copies of `list`'s items from `from` to `to` appended to `out`: under
// copy-on-write the items themselves, taken in one go.
void appendCopies(ValueList& out, const ValueList& list, size_t from, size_t to) {
  if (kCopiesOnWrite) {
    const auto first = list.begin() + static_cast<std::ptrdiff_t>(from);
    out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(to - from));
    return;
  }
  for (size_t i = from; i < to; ++i) out.push_back(deepCloneJsonValue(list[i]));
}

Value lastItems(const ValueList& list, qsizetype limit) {
  const size_t from = limit > 0 && list.size() > static_cast<size_t>(limit) ? list.size() - static_cast<size_t>(limit) : 0;
  ValueList out;
  out.reserve(list.size() - from);
  appendCopies(out, list, from, list.size());
  return Value(std::move(out));
}

// The exact digest of a value.
void exactDigest(const Value& value, quint64 (&out)[2]) {
  SignatureDigest digest(true);
  digest.value(value);
  digest.result(out);
}

const quint64* sentDigest(const SentListItem& item) {
  if (!item.digested) {
    exactDigest(item.copy, item.digest);
    item.digested = true;
  }
  return item.digest;
}

// A list item being matched against the copies sent: its digest is worked
// out once, and only when an identity does not settle the match.
class ItemMatch {
 public:
  explicit ItemMatch(const Value& item) : item_(item) {}
  const Value& item() const { return item_; }
  bool digested() const { return digested_; }
  const quint64* digest() {
    if (!digested_) {
      exactDigest(item_, digest_);
      digested_ = true;
    }
    return digest_;
  }
  // Whether the item is the one `known` was copied from, unchanged: under
  // copy-on-write the very container settles it (a held container is never
  // written in place), else the exact digests.
  bool sameAs(const SentListItem& known) {
    if (kCopiesOnWrite &&
        (item_.isMap() || item_.isList() || item_.isRealSeries() || item_.isIntSeries() || item_.isObject()) &&
        item_.sameRef(known.copy))
      return true;
    const quint64* mine = digest();
    const quint64* theirs = sentDigest(known);
    return mine[0] == theirs[0] && mine[1] == theirs[1];
  }

 private:
  const Value& item_;
  bool digested_ = false;
  quint64 digest_[2] = {0, 0};
};

// The copy of an item about to be sent, with its source's digest: taken
// now without copy-on-write (the copy is another container), else when
// first asked for, unless the match already has it.
SentListItem sentItem(ItemMatch& match) {
  SentListItem out;
  out.copy = deepCloneJsonValue(match.item());
  if (!kCopiesOnWrite || match.digested()) {
    std::memcpy(out.digest, match.digest(), sizeof out.digest);
    out.digested = true;
  }
  return out;
}

// How many of the copies an append list sent are kept. Under copy-on-write
// a copy is the item itself, so there is nothing to reuse: only the newest
// two, which line up a capped list that moved on. Otherwise the list's cap.
size_t keptSentItems(qsizetype limit) {
  return kCopiesOnWrite ? std::min<size_t>(2, static_cast<size_t>(limit)) : static_cast<size_t>(limit);
}

// lastItems of an append list, taking the copy of an item from what the
// list last sent when that item is there unchanged (found by an exact
// digest, lined up from the first item sent now), and keeping what it sends.
Value lastItemsReusing(const ValueList& list, qsizetype limit, SentListItems& sent) {
  const size_t from = limit > 0 && list.size() > static_cast<size_t>(limit) ? list.size() - static_cast<size_t>(limit) : 0;
  if (kCopiesOnWrite) {
    // A copy is the item itself, and a copy sent before that digests the
    // same holds the same values: the items go as they are, taken in one
    // go, and only the newest ones are remembered (a record made for every
    // item sent, the cap's worth, was let go at once but for two).
    const size_t keep = std::max(from, list.size() - std::min(list.size(), keptSentItems(limit)));
    sent.clear();
    sent.reserve(list.size() - keep);
    for (size_t i = keep; i < list.size(); ++i) sent.push_back({list[i]});
    return lastItems(list, limit);
  }
  SentListItems now;
  now.reserve(list.size() - from);
  ValueList out;
  out.reserve(list.size() - from);
  size_t at = sent.size();  // where the first item sent now stood in the last send
  for (size_t i = from; i < list.size(); ++i) {
    ItemMatch match(list[i]);
    const auto same = [&](size_t k) { return k < sent.size() && match.sameAs(sent[k]); };
    if (i == from)
      for (size_t k = 0; k < sent.size() && at == sent.size(); ++k)
        if (same(k)) at = k;
    const size_t k = at + (i - from);
    SentListItem item = same(k) ? sent[k] : sentItem(match);
    out.push_back(item.copy);
    now.push_back(std::move(item));
  }
  if (const size_t keep = keptSentItems(limit); keep > 0 && now.size() > keep) now.dropHead(now.size() - keep);
  sent = std::move(now);
  return Value(std::move(out));
}

// A tail sent uncut: its copies join those kept, the newest `limit` stay.
Value tailRemembered(const ValueList& list, size_t from, qsizetype limit, SentListItems& sent) {
  const size_t keep = keptSentItems(limit);
  ValueList tail;
  tail.reserve(list.size() - from);
  // Only the newest `keep` are remembered; those before them are only copied.
  const size_t remembered = keep > 0 && list.size() > keep ? std::max(from, list.size() - keep) : from;
  if (kCopiesOnWrite) {
    // A copy is the item itself: the tail is taken in one go, and the
    // records of what was sent before go at once when the new ones replace
    // them all.
    appendCopies(tail, list, from, list.size());
    if (list.size() - remembered >= keep) sent.clear();
    for (size_t i = remembered; i < list.size(); ++i) sent.push_back({list[i]});
    if (keep > 0 && sent.size() > keep) sent.dropHead(sent.size() - keep);
    return Value(std::move(tail));
  }
  appendCopies(tail, list, from, remembered);
  for (size_t i = remembered; i < list.size(); ++i) {
    ItemMatch match(list[i]);
    SentListItem item = sentItem(match);
    tail.push_back(item.copy);
    sent.push_back(std::move(item));
  }
  if (keep > 0 && sent.size() > keep) sent.dropHead(sent.size() - keep);
  return Value(std::move(tail));
}

// Where the new items of an append list start when it kept its length by
// dropping as many of its oldest items as it appended: the two items last
// sent found again, in order, among its newest `limit`. None otherwise, and
// none while the list is shorter than `limit` (the receiver then holds items
// that the list dropped). The count of new items last time is tried first.
std::optional<size_t> shiftedTailStart(const ValueList& items, const SentListItems& sent, qsizetype limit,
                                       size_t& lastShift) {
  if (sent.size() < 2 || limit < 2 || items.size() < static_cast<size_t>(limit)) return std::nullopt;
  const auto same = [](const Value& item, const SentListItem& known) { return ItemMatch(item).sameAs(known); };
  const size_t last = items.size() - 1;
  const auto movedBy = [&](size_t k) {
    return same(items[last - k], sent.back()) && same(items[last - k - 1], sent[sent.size() - 2]);
  };
  if (lastShift > 0 && lastShift + 1 < static_cast<size_t>(limit) && movedBy(lastShift)) return last - lastShift + 1;
  for (size_t k = 1; k + 1 < static_cast<size_t>(limit); ++k)
    if (k != lastShift && movedBy(k)) {
      lastShift = k;
      return last - k + 1;
    }
  return std::nullopt;
}

// The tracker's own list of a whole list's items brought up to `items` in
// place: a list the scene rewrites mostly keeps most of its items, which
// stay where they are, and only those that changed are let go (a list made
// afresh counted every item up and the old one every item down). A list a
// message still shares is copied first, and that message keeps its items.
void holdItems(Value& held, const ValueList& items) {
  ValueList& mine = held.mutableList();
  mine.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    if (!sameValueBits(mine[i], items[i])) mine[i] = items[i];
}

// A whole list by all its items.
QByteArray listSignature(const ValueList& list) {
  SignatureDigest digest;
  digest.open(SignatureDigest::Tag::list, list.size());
  for (const Value& item : list) digest.value(item);
  return digest.result();
}

// What a value prints as, in the classes SignatureDigest reads: a null, a
// run object and a non-finite real print null; a secret prints as a text;
// a series prints as the list of its numbers.
enum class Printed { null, boolean, integer, real, bigInteger, string, list, map };

Printed printedAs(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
    case Value::Kind::object:
      return Printed::null;
    case Value::Kind::boolean:
      return Printed::boolean;
    case Value::Kind::integer:
      return Printed::integer;
    case Value::Kind::real:
      return std::isfinite(v.toDouble()) ? Printed::real : Printed::null;
    case Value::Kind::bigInteger:
      return Printed::bigInteger;
    case Value::Kind::string:
    case Value::Kind::secret:
      return Printed::string;
    case Value::Kind::list:
    case Value::Kind::realSeries:
    case Value::Kind::intSeries:
      return Printed::list;
    case Value::Kind::map:
      return Printed::map;
  }
  return Printed::null;
}

// Whether two values print alike, as equal digests tell (without the
// chance of a collision), read side by side: the first difference settles
// it, and a container both hold settles its whole content.
bool samePrinted(const Value& a, const Value& b) {
  const Printed printed = printedAs(a);
  if (printed != printedAs(b)) return false;
  switch (printed) {
    case Printed::null:
      return true;
    case Printed::boolean:
      return a.toBool() == b.toBool();
    case Printed::integer:
      return a.toInt() == b.toInt();
    case Printed::real:
      return std::bit_cast<quint64>(a.toDouble()) == std::bit_cast<quint64>(b.toDouble());
    case Printed::bigInteger:
      return a.bigIntegerDigits() == b.bigIntegerDigits();
    case Printed::string: {
      static const QString kSecret = QStringLiteral("***");
      return QStringEqual{}(a.isSecret() ? kSecret : a.stringRef(), b.isSecret() ? kSecret : b.stringRef());
    }
    case Printed::list: {
      if (a.sameRef(b)) return true;
      if (a.size() != b.size()) return false;
      if (a.isList() && b.isList()) {
        const ValueList& x = a.asList();
        const ValueList& y = b.asList();
        for (size_t i = 0; i < x.size(); ++i)
          if (!samePrinted(x[i], y[i])) return false;
        return true;
      }
      for (size_t i = 0; i < static_cast<size_t>(a.size()); ++i)
        if (!samePrinted(runtime::listElement(a, i), runtime::listElement(b, i))) return false;
      return true;
    }
    case Printed::map: {
      if (a.sameRef(b)) return true;
      const ValueMap& x = a.asMap();
      const ValueMap& y = b.asMap();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
        if (!QStringEqual{}(i->first, j->first) || !samePrinted(i->second, j->second)) return false;
      return true;
    }
  }
  return false;
}

// An item by what it prints.
void itemDigest(const Value& item, quint64 (&out)[2]) {
  SignatureDigest digest;
  digest.value(item);
  digest.result(out);
}

ValueList mapItems(const Value& owner, const QString& key) {
  const Value items = owner.value(key);
  ValueList out;
  if (!items.isList()) return out;
  for (const Value& item : items.asList())
    if (item.isMap()) out.push_back(item);
  return out;
}

// The map items of the owner's list under `key`, read in place: valid while
// `owner` is held and not written.
std::vector<const Value*> mapItemsIn(const Value& owner, const Key& key) {
  std::vector<const Value*> out;
  const Value& items = owner.get(key);
  if (!items.isList()) return out;
  out.reserve(items.asList().size());
  for (const Value& item : items.asList())
    if (item.isMap()) out.push_back(&item);
  return out;
}

// How many nodes from `from` on are the quiet maps kept for their
// positions, the first of them at `quiet[0]`, `known` at most: the check
// runs for every node of every layer at every message (six thousand order
// plots late in the breakout year), so the maps' addresses are read in one
// tight run with nothing called out, stepping through the list's items
// where they stand (an item found by its index was its index added to the
// list's head offset and scaled again for every node).
[[gnu::flatten]] size_t quietRunLength(const ValueList& items, size_t from, const ValueMap* const* quiet,
                                       size_t known) {
  const Value* const first = std::to_address(items.begin() + static_cast<std::ptrdiff_t>(from));
  const Value* const last = first + std::min(known, items.size() - from);
  const Value* item = first;
  // Four at a time, their comparisons joined into one test: a run is
  // mostly thousands long, and a branch for each node cost more than its
  // comparison. An item that holds no map reads as the empty map, never a
  // map kept (nor the null of a position with none).
  const auto kept = [&](size_t i) { return static_cast<unsigned>(&item[i].asMap() == quiet[i]); };
  while (last - item >= 4) {
    if ((kept(0) & kept(1) & kept(2) & kept(3)) == 0) break;
    item += 4;
    quiet += 4;
  }
  while (item != last && &item->asMap() == *quiet) {
    ++item;
    ++quiet;
  }
  return static_cast<size_t>(item - first);
}

qint64 limitFrom(const Value& limit) {
  if (limit.isNumber()) return runtime::toInt(limit);
  if (limit.isString()) {
    bool ok = false;
    const qint64 n = limit.stringRef().trimmed().toLongLong(&ok);
    return ok ? n : 0;
  }
  return 0;
}

}  // namespace

qsizetype listLimit(const QString& key) {
  const int r = listKeyIndex(key);
  return r < 0 ? 0 : kListRules[static_cast<size_t>(r)].limit;
}

Value deepCloneJsonValue(const Value& value) {
  // Under copy-on-write a copy is already independent: a write through any
  // holder, the receiver's thread included, copies what it reaches first.
  if (kCopiesOnWrite) return value;
  // The container is copied whole (no rehashing of keys), then only the
  // nested containers are replaced by their own copies.
  if (value.isMap()) {
    ValueMap out = value.asMap();
    for (auto it = out.begin(); it != out.end(); ++it)
      if (sharesContainer(it->second)) it.value() = deepCloneJsonValue(it->second);
    return Value(std::move(out));
  }
  if (value.isList()) {
    ValueList out = value.asList();
    for (Value& item : out)
      if (sharesContainer(item)) item = deepCloneJsonValue(item);
    return Value(std::move(out));
  }
  // Series are shared containers too: a copy keeps the worker's out of reach.
  if (value.isRealSeries() || value.isIntSeries()) return value.deepCopy();
  return value;
}

QByteArray hashSceneMeta(const Value& map) {
  if (!map.isMap()) return {};
  // The digest of the map metaEntries(map, true) would build, without it.
  return readSceneItem(map).meta.bytes();
}

Value compactChartSceneNodeForProgress(const Value& node) {
  Value out = metaEntries(node, false);
  for (size_t r = 0; r < kListRules.size(); ++r) {
    const Value list = node.value(listKeys()[r]);
    if (list.isList()) out.insert(listKeys()[r], lastItems(list.asList(), kListRules[r].limit));
  }
  return out;
}

Value compactChartSceneLayerForProgress(const Value& layer) {
  Value out = Value::map();
  for (const auto& [key, item] : layer.asMap())
    if (key != kNodes) out.insert(key, deepCloneJsonValue(item));
  ValueList nodes;
  for (const Value& node : mapItems(layer, kNodes)) nodes.push_back(compactChartSceneNodeForProgress(node));
  out.insert(kNodes, Value(std::move(nodes)));
  return out;
}

Value compactChartSceneForProgress(const Value& scene) {
  Value out = Value::map();
  for (const auto& [key, item] : scene.asMap())
    if (key != kLayers) out.insert(key, deepCloneJsonValue(item));
  ValueList layers;
  for (const Value& layer : mapItems(scene, kLayers)) layers.push_back(compactChartSceneLayerForProgress(layer));
  out.insert(kLayers, Value(std::move(layers)));
  return out;
}

bool ChartSceneProgressTracker::track(ListTrack& track, const Value& list, bool append) {
  const ValueList& items = list.asList();
  const auto length = static_cast<qsizetype>(items.size());
  const qsizetype oldLength = track.length;  // 0 while untracked
  const bool lengthKept = track.tracked && oldLength == length;
  track.tracked = true;
  track.length = length;
  if (append) {
    // An append list is known by its length and its last item, which
    // digests alike exactly when it prints alike.
    if (items.empty()) {
      track.last = Value();
      track.lastDigested = false;
      return lengthKept;
    }
    const Value& back = items.back();
    const bool held = kCopiesOnWrite && sharesContainer(back);
    if (held && lengthKept && track.last.sameRef(back)) return true;
    // Two held items are read side by side, the first difference settling
    // it (a capped list keeps its length and meets a new last item at
    // every message). A held item is digested only to be compared with a
    // digest: most messages find a list grown, or its last item the very one.
    if (held && lengthKept && !track.last.isNull()) {
      const bool same = samePrinted(back, track.last);
      track.last = back;
      track.lastDigested = false;
      return same;
    }
    quint64 digest[2] = {0, 0};
    const bool digested = lengthKept || !held;
    if (digested) itemDigest(back, digest);
    bool same = false;
    if (lengthKept) {
      if (!track.lastDigested) {
        itemDigest(track.last, track.lastDigest);
        track.lastDigested = true;
      }
      same = digest[0] == track.lastDigest[0] && digest[1] == track.lastDigest[1];
    } else if (oldLength > 0 && length > oldLength) {
      // A longer list grew only if its old last item still stands where it
      // stood: one cut and grown again past its old length between two
      // messages would otherwise send the tail past that length, the
      // receiver keeping the items the cut dropped. The item is told as the
      // last one is: by identity when held, else by what it prints.
      const Value& before = items[static_cast<size_t>(oldLength - 1)];
      if (kCopiesOnWrite && sharesContainer(track.last)) {
        same = before.sameRef(track.last) || samePrinted(before, track.last);
      } else if (track.lastDigested) {
        quint64 oldDigest[2] = {0, 0};
        itemDigest(before, oldDigest);
        same = oldDigest[0] == track.lastDigest[0] && oldDigest[1] == track.lastDigest[1];
      }
    }
    track.last = held ? back : Value();
    std::memcpy(track.lastDigest, digest, sizeof digest);
    track.lastDigested = digested;
    return same;
  }
  if (kCopiesOnWrite) {
    if (track.seen.sameRef(list) && track.held.isList()) return lengthKept;
    const bool first = !track.held.isList();
    ++wholeListsDigested_;
    // Read beside the items it was last read with, the first difference
    // settles it: most whole lists are rewritten with a new figure at every
    // bar, and a digest read all of their items.
    const bool same = !first && samePrinted(track.held, list);
    // The scene's list is held only while it reads as before: a list the
    // scene rewrites between messages is let go, so that the scene's next
    // write goes in place instead of copying the list for the tracker's
    // sake. Its items are held in a list of the tracker's own, as the
    // message that sends the change holds them.
    track.seen = same || first ? list : Value();
    if (first)
      track.held = list;
    else if (!same)
      holdItems(track.held, items);
    return same;
  }
  // Without copy-on-write a container can change under the same identity:
  // the list is digested at every message.
  const QByteArray before = track.signature;
  ++wholeListsDigested_;
  track.signature = listSignature(items);
  return lengthKept && track.signature == before;
}

void ChartSceneProgressTracker::recordFullScene(const Value& scene) {
  hasFullScene_ = true;
  layerAt_.clear();
  layerStates_.clear();
  layerOrder_.clear();
  for (const Value& layer : mapItems(scene, kLayers)) {
    const QString layerId = idOf(layer);
    if (layerId.isEmpty()) continue;
    LayerState& state = layerStates_[layerId];
    state.header = readLayerHeader(layer);
    layerOrder_.push_back(layerId);
    layerAt_.push_back(&state);
    QStringList& order = state.nodeOrder;
    auto& byId = state.places.byId;
    for (const Value& node : mapItems(layer, kNodes)) {
      const QString nodeId = idOf(node);
      if (nodeId.isEmpty()) continue;
      NodeTrack& track = byId.try_emplace(HashedNodeId(nodeId)).first->second;
      SceneItem read = readSceneItem(node, &track.metaSeen);
      track.meta = read.meta;
      order.push_back(nodeId);
      for (size_t r = 0; r < kListRules.size(); ++r) {
        const Value& list = *read.lists[r];
        if (!list.isList()) continue;
        track.lists[r] = std::make_unique<ListTrack>();
        track.tracked |= 1u << r;
        this->track(*track.lists[r], list, kListRules[r].limit > 0);
      }
    }
  }
}

Value ChartSceneProgressTracker::compactLayerReusing(const Value& layer, const std::vector<const Value*>& nodes,
                                                     const std::vector<const Value*>& withIds,
                                                     const std::vector<NodeTrack*>& tracks) {
  Value out = Value::map();
  for (const auto& [key, item] : layer.asMap())
    if (key != kNodes) out.insert(key, deepCloneJsonValue(item));
  ValueList compact;
  compact.reserve(nodes.size());
  size_t at = 0;
  for (const Value* each : nodes) {
    const Value& node = *each;
    NodeTrack* track = at < withIds.size() && withIds[at] == each && at < tracks.size() ? tracks[at++] : nullptr;
    if (!track) {
      compact.push_back(compactChartSceneNodeForProgress(node));
      continue;
    }
    Value copy = metaEntries(node, false);
    for (size_t r = 0; r < kListRules.size(); ++r) {
      const Value& list = node.get(listKeys()[r]);
      if (!list.isList()) continue;
      auto& seen = track->lists[r];
      const qsizetype limit = kListRules[r].limit;
      // Under copy-on-write the items are shared, not copied: nothing to reuse.
      copy.insert(listKeys()[r], limit > 0 && seen && !kCopiesOnWrite
                                     ? lastItemsReusing(list.asList(), limit, seen->sentWhole)
                                     : lastItems(list.asList(), limit));
    }
    compact.push_back(std::move(copy));
  }
  out.insert(kNodes, Value(std::move(compact)));
  return out;
}

std::optional<Value> buildChartSceneProgressPayload(const Value& state, ChartSceneProgressTracker& tracker) {
  const Value scene = state.value(kSceneKey);
  if (!scene.isMap()) return std::nullopt;
  const auto full = [&] {
    tracker.recordFullScene(scene);
    return Value::object({{QStringLiteral("mode"), QStringLiteral("full")},
                          {QStringLiteral("scene"), compactChartSceneForProgress(scene)}});
  };
  if (!tracker.hasFullScene_) return full();

  // The layers with ids and the nodes to read are gathered in the
  // tracker's own lists, which keep their room from one message to the
  // next and are emptied as the message is done (they point into the
  // scene): built afresh, they were grown again for every layer of every
  // message.
  ChartSceneProgressTracker::Scratch& scratch = tracker.scratch_;
  const struct Emptied {
    ChartSceneProgressTracker::Scratch& scratch;
    ~Emptied() {
      scratch.layers.clear();
      scratch.toRead.clear();
    }
  } emptied{scratch};
  // The layer order tracked must stay a prefix of the scene's; the ids past
  // it are appended to it as they are met (a full scene tracks it afresh).
  if (const Value& items = scene.get(kLayersKey); items.isList()) {
    QStringList& tracked = tracker.layerOrder_;
    qsizetype ordered = 0;
    for (const Value& layer : items.asList()) {
      if (!layer.isMap()) continue;
      QString id = idOf(layer);
      if (id.isEmpty()) continue;
      if (ordered < tracked.size()) {
        if (!QStringEqual{}(id, tracked.at(ordered))) return full();
      } else {
        tracked.push_back(id);
      }
      ++ordered;
      scratch.layers.push_back({&layer, std::move(id)});
    }
    if (ordered < tracked.size()) return full();
  } else if (!tracker.layerOrder_.isEmpty()) {
    return full();
  }

  ValueList layerPatches;
  layerPatches.reserve(scratch.layers.size());
  for (size_t position = 0; position < scratch.layers.size(); ++position) {
    const Value& layer = *scratch.layers[position].layer;
    const QString& layerId = scratch.layers[position].id;
    if (position == tracker.layerAt_.size()) tracker.layerAt_.push_back(&tracker.layerStates_[layerId]);
    ChartSceneProgressTracker::LayerState& state = *tracker.layerAt_[position];
    const std::optional<ChartSceneProgressTracker::LayerTrack>& known = state.header;
    const bool knownBefore = known.has_value();
    const bool headerSame = knownBefore && sameLayerHeader(layer, *known);
    ChartSceneProgressTracker::LayerTrack header =
        headerSame ? ChartSceneProgressTracker::LayerTrack{} : readLayerHeader(layer);
    const bool headerChanged = !knownBefore || (!headerSame && known->meta != header.meta);
    // A header that keeps its keys in order travels with the node patches;
    // any other change sends the layer whole.
    const bool layerChanged = !knownBefore || (headerChanged && (!header.patchable || known->keys != header.keys));
    if (!headerSame) state.header = std::move(header);

    // The order seen last time must stay a prefix of this one: its
    // positions keep their ids, and so their tracks. Only the ids past it
    // are added, and a quiet node kept at its position is that very map,
    // so its id is not read again. A layer of thousands of quiet nodes is
    // passed over in one run through its list and their positions: only
    // the nodes to read are gathered.
    ChartSceneProgressTracker::LayerPlaces& places = state.places;
    QStringList& nodeOrder = state.nodeOrder;
    const auto lastLength = static_cast<size_t>(nodeOrder.size());
    std::vector<ChartSceneProgressTracker::Scratch::ToRead>& toRead = scratch.toRead;
    toRead.clear();
    size_t ordered = 0;  // the nodes of the order met so far
    const Value& items = layer.get(kNodesKey);
    if (items.isList()) {
      const size_t quietKnown = kCopiesOnWrite ? places.quietMaps.size() : 0;
      const ValueList& list = items.asList();
      const auto quietFrom = [&](size_t i) {
        return ordered < quietKnown ? quietRunLength(list, i, places.quietMaps.data() + ordered, quietKnown - ordered)
                                    : 0;
      };
      // The run from the head: its nodes the writer left alone since the
      // last message are the maps found quiet there (only those of the
      // run, whose positions in the list and the order agree).
      ordered = quietKnown ? std::min(places.quietLead, runtime::chartNodesUnwrittenSince(items, places.looked)) : 0;
      ordered += quietFrom(ordered);
      places.quietLead = ordered;
      for (size_t i = ordered; i < list.size(); ++i) {
        const size_t quiet = quietFrom(i);
        i += quiet;
        ordered += quiet;
        if (i == list.size()) break;
        const Value& node = list[i];
        if (!node.isMap()) continue;
        const size_t at = ordered;
        ++tracker.nodeIdsRead_;
        QString id = idOf(node);
        if (id.isEmpty()) continue;
        if (at < lastLength) {
          if (!QStringEqual{}(id, nodeOrder.at(static_cast<qsizetype>(at)))) return full();
        } else {
          nodeOrder.push_back(std::move(id));
        }
        toRead.push_back({at, &node});
        ++ordered;
      }
    } else {
      places.quietLead = 0;
    }
    places.looked = runtime::lookAtChartNodes(items);
    if (ordered < lastLength) return full();

    ValueList nodePatches;
    nodePatches.reserve(toRead.size());
    for (const ChartSceneProgressTracker::Scratch::ToRead& next : toRead) {
      const size_t at = next.at;
      const Value& node = *next.node;
      bool known = true;
      if (at == places.size()) {
        const auto [it, added] = places.byId.try_emplace(HashedNodeId(nodeOrder.at(static_cast<qsizetype>(at))));
        known = !added;
        places.add(&it->second);
      }
      ChartSceneProgressTracker::NodeTrack& track = *places.tracks[at];
      ++tracker.nodesRead_;
      SceneItem read = readSceneItem(node, &track.metaSeen, known ? &track.meta : nullptr);
      const SceneSignature& nodeSignature = read.meta;
      bool nodeChanged = layerChanged || !known || track.meta != nodeSignature;
      track.meta = nodeSignature;
      places.dropQuiet(at);

      struct ListState {
        const Value* list = &noList();
        qsizetype oldLength = 0;
        bool grownOrSame = false;  // unchanged, or grown with the old items kept
      };
      std::array<ListState, 8> lists;
      // Whole lists found changed that go alone as replacements of the
      // lists the receiver holds (bit per rule); see below.
      unsigned wholeReplaced = 0;
      // A list tracked that the node no longer holds: the receiver still
      // holds it, and only a whole node drops it.
      forEachRule(track.tracked & ~read.present, [&](size_t r) {
        nodeChanged = true;
        track.lists[r].reset();
      });
      track.tracked &= read.present;
      forEachRule(read.present, [&](size_t r) {
        const ListRule& rule = kListRules[r];
        std::unique_ptr<ChartSceneProgressTracker::ListTrack>& seen = track.lists[r];
        const Value& list = *read.lists[r];
        const qsizetype oldLength = seen ? seen->length : 0;
        const bool heldBefore = seen != nullptr;
        if (!seen) {
          seen = std::make_unique<ChartSceneProgressTracker::ListTrack>();
          track.tracked |= 1u << r;
        }
        const bool same = tracker.track(*seen, list, rule.limit > 0);
        if (rule.limit == 0 && !same) {
          // A whole list the receiver already holds, of maps only, is
          // replaced there in its place: the rest of the node need not
          // travel. One it lacks would land past its other keys, and one
          // holding other items would lose them to the receiver's merge, so
          // those replace the node.
          const ValueList& items = list.asList();
          if (heldBefore && std::all_of(items.begin(), items.end(), [](const Value& item) { return item.isMap(); }))
            wholeReplaced |= 1u << r;
          else
            nodeChanged = true;
        }
        lists[r] = {&list, oldLength, same};
      });
      // A replaced layer is sent whole: its node patches would be dropped.
      if (layerChanged) continue;

      // What the node sends, decided before any copy is made: most nodes
      // send nothing.
      // At most one send per list key, so they are kept in place.
      struct Send {
        size_t rule = 0;
        Value items;
        bool replaceList = false;
      };
      std::array<Send, 8> sent;
      size_t sendCount = 0;
      const auto send = [&](size_t rule, Value items, bool replaceList = false) {
        sent[sendCount++] = {rule, std::move(items), replaceList};
      };
      forEachRule(read.present, [&](size_t r) {
        const ListRule& rule = kListRules[r];
        const ListState& s = lists[r];
        const ValueList& items = s.list->asList();
        SentListItems& copies = track.lists[r]->sent;
        if (rule.limit == 0) {
          const bool alone = !nodeChanged && (wholeReplaced & (1u << r)) != 0;
          if (!nodeChanged && !alone) return;
          // A list found changed goes as the list of its items the tracker
          // has just made to hold them (see track), not made again.
          const Value& held = track.lists[r]->held;
          const bool madeNow = kCopiesOnWrite && !s.grownOrSame && held.isList() && !held.sameRef(*s.list);
          send(r, madeNow ? held : lastItems(items, 0), alone);
          return;
        }
        if (nodeChanged) {
          send(r, lastItemsReusing(items, rule.limit, copies));
        } else if (s.oldLength < 1) {
          if (items.empty() && s.grownOrSame) return;
          send(r, lastItemsReusing(items, rule.limit, copies));
        } else if (static_cast<qsizetype>(items.size()) > s.oldLength && s.grownOrSame) {
          // The tail the receiver lacks, uncut: it caps after appending.
          send(r, tailRemembered(items, static_cast<size_t>(s.oldLength), rule.limit, copies));
        } else if (!s.grownOrSame) {
          // A capped list moves on by dropping its oldest items, and may
          // grow as it does: only the new ones travel, the receiver caps
          // after appending. A list found otherwise (shorter, or longer
          // without the items last sent where a move puts them: cut and
          // grown again, or put in another's place) goes whole.
          const std::optional<size_t> from =
              static_cast<qsizetype>(items.size()) >= s.oldLength
                  ? shiftedTailStart(items, copies, rule.limit, track.lists[r]->lastShift)
                  : std::nullopt;
          if (from)
            send(r, tailRemembered(items, *from, rule.limit, copies));
          else
            send(r, lastItemsReusing(items, rule.limit, copies), true);
        }
      });
      if (!nodeChanged && sendCount == 0) {
        // Kept only while it stays quiet, so that a node written every
        // step is not copied for the tracker's sake; and only with short
        // lists, as a write into a kept node copies the list it reaches.
        bool shortLists = true;
        forEachRule(read.present, [&](size_t r) {
          shortLists = shortLists && read.lists[r]->asList().size() <= kQuietNodeListItems;
        });
        if (kCopiesOnWrite && shortLists) places.keepQuiet(at, node);
        continue;
      }

      // A node whose meta is unchanged sends its id alone beside its lists:
      // the receiver holds every other key as it is. Such a patch mostly
      // gives the same keys as the node's last one: it is then a copy of
      // that patch's keys, placed once, its values written in their places
      // (its keys were hashed and looked for again at every message).
      const unsigned appendLists = read.present & kAppendRules;
      unsigned sentRules = 0;
      unsigned replaced = 0;
      for (size_t k = 0; k < sendCount; ++k) {
        sentRules |= 1u << sent[k].rule;
        if (sent[k].replaceList) replaced |= 1u << sent[k].rule;
      }
      const unsigned idPatchKeys = sentRules | replaced << 8 | (appendLists != 0 ? 1u << 16 : 0u);
      const bool placed = !nodeChanged && track.idPatchKeys.rules == idPatchKeys;
      // Sized for the keys it is given below: "__listLimits", the lists,
      // "__replaceLists" and "replace".
      Value patch;
      if (nodeChanged) {
        patch = metaEntries(node, false, 3, read.metaEnd);
      } else if (placed) {
        patch = Value(ValueMap(track.idPatchKeys.value.asMap()));
      } else {
        ValueMap idOnly;
        idOnly.reserve(sendCount + 3);
        patch = Value(std::move(idOnly));
      }
      ValueMap& entries = patch.mutableMap();
      auto place = entries.begin();
      const auto put = [&](const QString& key, Value item) {
        if (placed)
          (place++).value() = std::move(item);
        else
          entries.insert_or_assign(key, std::move(item));
      };
      if (!nodeChanged) put(kId, deepCloneJsonValue(idEntry(node)));
      if (appendLists != 0) put(kListLimits, deepCloneJsonValue(kListLimitsOfRules[appendLists]));
      for (size_t k = 0; k < sendCount; ++k) put(listKeys()[sent[k].rule], std::move(sent[k].items));
      if (replaced != 0) {
        // A whole list changing every message replaces the same keys each
        // time: the list of them is made once and shared.
        const Value& keys = track.replaceLists.of(replaced, [&] {
          ValueList made;
          forEachRule(replaced, [&](size_t r) { made.emplace_back(listKeys()[r]); });
          return Value(std::move(made));
        });
        put(kReplaceLists, deepCloneJsonValue(keys));
      }
      if (nodeChanged) {
        put(kReplace, true);
      } else {
        track.idPatchKeys.of(idPatchKeys, [&] {
          ValueMap keys = entries;
          for (auto it = keys.begin(); it != keys.end(); ++it) it.value() = Value();
          return Value(std::move(keys));
        });
      }
      nodePatches.push_back(std::move(patch));
    }
    if (layerChanged) {
      // Sent whole, rarely: the nodes and those of the order gathered again.
      const std::vector<const Value*> nodes = mapItemsIn(layer, kNodesKey);
      std::vector<const Value*> withIds;
      withIds.reserve(nodes.size());
      for (const Value* node : nodes)
        if (!idOf(*node).isEmpty()) withIds.push_back(node);
      layerPatches.push_back(Value::object({{kId, layerId},
                                            {kReplace, true},
                                            {QStringLiteral("layer"), ChartSceneProgressTracker::compactLayerReusing(
                                                                          layer, nodes, withIds, places.tracks)}}));
    } else if (headerChanged) {
      Value patch = layerHeaderPatch(layer, layerId);
      patch.insert(kNodes, Value(std::move(nodePatches)));
      layerPatches.push_back(std::move(patch));
    } else if (!nodePatches.empty()) {
      layerPatches.push_back(filledIn(kLayerPatchKeys, layerId, std::move(nodePatches)));
    }
  }
  if (layerPatches.empty()) return std::nullopt;
  return filledIn(kScenePatchKeys, QStringLiteral("patch"), std::move(layerPatches));
}

namespace {

Value withoutPatchKeys(const Value& nodePatch) {
  Value out = Value::map();
  for (const auto& [key, item] : nodePatch.asMap())
    if (key != kReplace && key != kReplaceLists && key != kListLimits) out.insert(key, deepCloneJsonValue(item));
  return out;
}

// The list under `key`, moved out of its owner (which gets it back
// written); none when it holds no list.
ValueList takeList(Value& owner, const QString& key) {
  if (!owner.get(key).isList()) return {};
  return std::move(owner.member(key).mutableList());
}

void applyNodePatch(Value& node, const Value& patch) {
  QStringList replaceLists;
  if (const Value r = patch.value(kReplaceLists); r.isList())
    for (const Value& item : r.asList()) replaceLists.push_back(runtime::valueText(item));
  const Value limits = patch.value(kListLimits);
  for (const auto& [key, item] : patch.asMap()) {
    if (key == kReplace || key == kReplaceLists || key == kListLimits) continue;
    if (!isListKey(key)) {
      node.insert(key, deepCloneJsonValue(item));
      continue;
    }
    ValueList list = replaceLists.contains(key) ? ValueList{} : takeList(node, key);
    if (item.isList())
      for (const Value& entry : item.asList())
        if (entry.isMap()) list.push_back(deepCloneJsonValue(entry));
    const qint64 limit = limits.isMap() ? limitFrom(limits.value(key)) : 0;
    if (limit > 0 && static_cast<qint64>(list.size()) > limit)
      list.erase(list.begin(), list.begin() + static_cast<qsizetype>(list.size()) - static_cast<qsizetype>(limit));
    node.insert(key, Value(std::move(list)));
  }
}

qsizetype indexOfId(const ValueList& items, const QString& id) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].isMap() && idOf(items[i]) == id) return static_cast<qsizetype>(i);
  return -1;
}

}  // namespace

Value applyChartScenePatch(const Value& heldScene, const Value& patch) {
  Value scene = heldScene.isMap() ? deepCloneJsonValue(heldScene) : Value::map();
  // The clone's own lists are taken out and put back: its items are
  // written in place, shared with nobody.
  ValueList layers = takeList(scene, kLayers);
  for (const Value& layerPatch : mapItems(patch, kLayers)) {
    const QString layerId = idOf(layerPatch);
    if (layerId.isEmpty()) continue;
    qsizetype at = indexOfId(layers, layerId);
    if (layerPatch.value(kReplace) == Value(true)) {
      const Value layer = layerPatch.value(QStringLiteral("layer"));
      if (!layer.isMap()) continue;
      if (at >= 0) layers[static_cast<size_t>(at)] = deepCloneJsonValue(layer);
      else layers.push_back(deepCloneJsonValue(layer));
      continue;
    }
    if (at < 0) {
      layers.push_back(Value::object({{kId, layerId}, {kNodes, Value::list()}}));
      at = static_cast<qsizetype>(layers.size()) - 1;
    }
    Value& layer = layers[static_cast<size_t>(at)];
    for (const auto& [key, item] : layerPatch.asMap())
      if (key != kId && key != kNodes && key != kReplace) layer.insert(key, deepCloneJsonValue(item));
    ValueList nodes = takeList(layer, kNodes);
    for (const Value& nodePatch : mapItems(layerPatch, kNodes)) {
      const QString nodeId = idOf(nodePatch);
      if (nodeId.isEmpty()) continue;
      const qsizetype nodeAt = indexOfId(nodes, nodeId);
      if (nodePatch.value(kReplace) == Value(true) || nodeAt < 0) {
        if (nodeAt >= 0) nodes[static_cast<size_t>(nodeAt)] = withoutPatchKeys(nodePatch);
        else nodes.push_back(withoutPatchKeys(nodePatch));
        continue;
      }
      applyNodePatch(nodes[static_cast<size_t>(nodeAt)], nodePatch);
    }
    layer.insert(kNodes, Value(std::move(nodes)));
  }
  scene.insert(kLayers, Value(std::move(layers)));
  return scene;
}

void mergeReplayRuntimeStateDelta(Value& state, const Value& delta) {
  if (!delta.isMap()) return;
  for (const auto& [key, item] : delta.asMap()) {
    if (key == kSceneKey) {
      if (item.isMap()) state.insert(kSceneKey, deepCloneJsonValue(item));
    } else if (key == kScenePatchKey) {
      if (!item.isMap()) continue;
      const QString mode = runtime::valueText(item.value(QStringLiteral("mode"))).trimmed().toLower();
      if (mode == QStringLiteral("full")) {
        const Value scene = item.value(QStringLiteral("scene"));
        state.insert(kSceneKey, scene.isMap() ? deepCloneJsonValue(scene) : Value::map());
      } else {
        state.insert(kSceneKey, applyChartScenePatch(state.value(kSceneKey), item));
      }
    } else {
      state.insert(key, item);
    }
  }
}

// --- step results ---

Value compactDebugTraceValue(const Value& value, int depth) {
  if (value.isNull() || value.isBool() || value.isNumber()) return value;
  if (value.isString()) {
    const QString& text = value.stringRef();
    if (text.size() <= 180) return value;
    return text.left(180) + QStringLiteral("...[len:") + QString::number(text.size()) + u']';
  }
  constexpr size_t kMax = 12;
  if (value.isMap()) {
    const auto& map = value.asMap();
    if (depth >= 2) return QStringLiteral("[map:%1]").arg(map.size());
    Value out = Value::map();
    size_t n = 0;
    for (const auto& [key, item] : map) {
      if (n++ == kMax) break;
      out.insert(key, compactDebugTraceValue(item, depth + 1));
    }
    if (map.size() > kMax) out.insert(QStringLiteral("__truncated__"), QStringLiteral("[map:%1]").arg(map.size()));
    return out;
  }
  if (value.isList()) {
    const auto& list = value.asList();
    if (depth >= 2) return QStringLiteral("[list:%1]").arg(list.size());
    ValueList out;
    for (size_t i = 0; i < std::min(list.size(), kMax); ++i) out.push_back(compactDebugTraceValue(list[i], depth + 1));
    if (list.size() > kMax) out.emplace_back(QStringLiteral("[more:%1]").arg(list.size() - kMax));
    return Value(std::move(out));
  }
  if (value.isRealSeries() || value.isIntSeries()) {
    if (depth >= 2) return QStringLiteral("[iterable]");
    ValueList out;
    const size_t n = std::min(static_cast<size_t>(value.size()), kMax);
    for (size_t i = 0; i < n; ++i) out.push_back(compactDebugTraceValue(runtime::listElement(value, i), depth + 1));
    return Value(std::move(out));
  }
  return runtime::valueText(value);
}

Value compactDebugTraceMap(const Value& map) {
  Value out = compactDebugTraceValue(map);
  return out.isMap() ? out : Value::map();
}

runtime::BlueprintRuntimeOrderIntent compactReplayOrderIntent(const runtime::BlueprintRuntimeOrderIntent& intent) {
  // Keys with their hashes made once: every intent of a replay passes here,
  // and each key is looked for once, its text not hashed again.
  static const std::array<Key, 12> kept = {
      Key("openPrice"),  Key("openAmount"),  Key("openTimeMs"),  Key("positionOpenTimeMs"),
      Key("closePrice"), Key("closeAmount"), Key("closeTimeMs"), Key("fee"),
      Key("balance"),    Key("equity"),      Key("label"),       Key("orderType")};
  runtime::BlueprintRuntimeOrderIntent out = intent;
  std::array<const Value*, 12> found{};
  unsigned keys = 0;  // a bit per key found, in the list's order
  if (intent.extra.isMap())
    for (size_t k = 0; k < kept.size(); ++k)
      if ((found[k] = intent.extra.find(kept[k]))) keys |= 1u << k;
  // The kept extras' map for each set of keys met, its keys placed once
  // with empty values: a copy of it takes its table and entries as they
  // are, and only the values are written in their places (placing each key
  // of every intent hashed its text and grew the table's entries again).
  // An intent's keys mostly come in a few sets; past sixteen sets the map
  // is made key by key.
  struct Shape {
    unsigned keys;
    ValueMap placed;
  };
  thread_local std::vector<Shape> shapes;
  const auto shape = std::find_if(shapes.begin(), shapes.end(), [&](const Shape& each) { return each.keys == keys; });
  const ValueMap* placed = shape != shapes.end() ? &shape->placed : nullptr;
  if (!placed && shapes.size() < 16) {
    ValueMap made;
    made.reserve(static_cast<size_t>(std::popcount(keys)));
    for (size_t k = 0; k < kept.size(); ++k)
      if (keys & (1u << k)) made.emplace(kept[k].text(), Value());
    placed = &shapes.emplace_back(Shape{keys, std::move(made)}).placed;
  }
  ValueMap extra;
  if (placed) {
    extra = *placed;
    auto entry = extra.begin();
    for (size_t k = 0; k < kept.size(); ++k)
      if (found[k]) (entry++).value() = compactDebugTraceValue(*found[k]);
  } else {
    // Sized once for the keys found, so it is never grown and placed again.
    extra.reserve(static_cast<size_t>(std::popcount(keys)));
    for (size_t k = 0; k < kept.size(); ++k)
      if (found[k]) extra.insert(std::make_pair(kept[k].text(), compactDebugTraceValue(*found[k])));
  }
  out.extra = Value(std::move(extra));
  return out;
}

runtime::BlueprintRuntimeNodeTrace compactReplayNodeTrace(const runtime::BlueprintRuntimeNodeTrace& trace) {
  runtime::BlueprintRuntimeNodeTrace out = trace;
  out.inputs = compactDebugTraceMap(trace.inputs);
  out.outputs = compactDebugTraceMap(trace.outputs);
  return out;
}

runtime::BlueprintRuntimeExecuteResult compactReplayDebugResult(
    const runtime::BlueprintRuntimeExecuteResult& result, std::vector<runtime::BlueprintRuntimeDiagnostic> diagnostics,
    bool debugTrace) {
  runtime::BlueprintRuntimeExecuteResult out;
  out.timeMs = result.timeMs;
  out.barIndex = result.barIndex;
  out.trigger = result.trigger;
  out.estimatedPnlDelta = result.estimatedPnlDelta;
  out.estimatedDrawdown = result.estimatedDrawdown;
  out.estimatedWinRate = result.estimatedWinRate;
  out.orderIntents.reserve(result.orderIntents.size());
  for (const auto& intent : result.orderIntents) out.orderIntents.push_back(compactReplayOrderIntent(intent));
  out.diagnostics = std::move(diagnostics);
  if (debugTrace)
    for (const auto& trace : result.nodeTraces) out.nodeTraces.push_back(compactReplayNodeTrace(trace));
  return out;
}

}  // namespace kw::backtest_scene
