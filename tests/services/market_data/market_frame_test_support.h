#pragma once

#include "exchanges/binance/market/binance_market_frames.h"
#include "exchanges/bitget/market/bitget_market_frames.h"
#include "exchanges/bybit/market/bybit_market_frames.h"
#include "exchanges/htx/market/htx_market_frames.h"
#include "exchanges/okx/market/okx_market_frames.h"
#include "foundation/json_writer.h"
#include "foundation/number_format.h"
#include "services/market_data/market_frame_rules.h"
#include "support/fixtures.h"
#include "support/gzip.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kw::market_frames::test {

// A fixture as its exchange sends it: compact JSON text, gzip bytes for HTX.
inline WebSocketFrame fixtureFrame(const QString& exchange, const QString& file, const QString& variant) {
  const Value envelope = kw::test::fixture(exchange, file, variant);
  if (exchange == QStringLiteral("htx")) return kw::test::gzip(json::write(envelope));
  return json::writeText(envelope);
}

// The rules of the exchange of a fixture folder ("binance", "okx", ...).
inline const ExchangeFrameRules& rulesOf(std::string_view exchange) {
  if (exchange == "binance") return binanceFrameRules();
  if (exchange == "okx") return okxFrameRules();
  if (exchange == "bybit") return bybitFrameRules();
  if (exchange == "bitget") return bitgetFrameRules();
  if (exchange == "htx") return htxFrameRules();
  throw std::invalid_argument("no rules for exchange " + std::string(exchange));
}

inline DepthPayload depthPayload(const char* symbol, std::optional<QString> mode, qint64 id,
                                 std::vector<DepthLevel> bids, std::vector<DepthLevel> asks,
                                 DepthUpdateSequence sequence, bool snapshot) {
  DepthPayload d;
  d.symbol = QString::fromLatin1(symbol);
  d.mode = std::move(mode);
  d.updateId = id;
  d.bids = std::move(bids);
  d.asks = std::move(asks);
  d.sequence = sequence;
  d.snapshot = snapshot;
  return d;
}

inline QString text(const std::optional<QString>& mode) { return mode ? u'"' + *mode + u'"' : QStringLiteral("none"); }
inline QString text(double v) { return num::formatDouble(v); }
inline QString text(const std::optional<double>& v) { return v ? text(*v) : QStringLiteral("none"); }

inline QString text(const std::vector<DepthLevel>& levels) {
  QStringList out;
  for (const DepthLevel& level : levels) out << text(level.price) + u'x' + text(level.qty);
  return u'[' + out.join(u' ') + u']';
}

inline std::string describe(const CandleSocketRecord& record) {
  QString out;
  if (const auto* k = std::get_if<KlineUpdate>(&record)) {
    const KLineEntity& e = k->payload.kline;
    out = QStringLiteral("kline %1 %2 o=%3 h=%4 l=%5 c=%6 v=%7 t=%8 closed=%9")
              .arg(k->payload.symbol, k->payload.interval, text(e.open), text(e.high), text(e.low), text(e.close),
                   text(e.volume), QString::number(e.timestamp), k->closed ? QStringLiteral("yes") : QStringLiteral("no"));
  } else if (const auto* t = std::get_if<AggTradePayload>(&record)) {
    out = QStringLiteral("trade %1 mode=%2 p=%3 q=%4 t=%5 sold=%6")
              .arg(t->symbol, text(t->mode), text(t->price), text(t->qty), QString::number(t->time),
                   t->aggressorSold ? QStringLiteral("yes") : QStringLiteral("no"));
  } else if (const auto* d = std::get_if<DepthPayload>(&record)) {
    out = QStringLiteral("depth %1 mode=%2 id=%3 seq=%4 snapshot=%5 bids=%6 asks=%7")
              .arg(d->symbol, text(d->mode), QString::number(d->updateId), QString::number(int(d->sequence)),
                   d->snapshot ? QStringLiteral("yes") : QStringLiteral("no"), text(d->bids), text(d->asks));
  } else {
    out = QStringLiteral("nothing");
  }
  return out.toStdString();
}

inline std::string describe(const std::vector<SymbolTickerPayload>& tickers) {
  QStringList out;
  for (const SymbolTickerPayload& t : tickers) {
    out << QStringLiteral("%1 mode=%2 change=%3 high=%4 low=%5 vol=%6 quote=%7 last=%8")
               .arg(t.symbol, text(t.mode), text(t.priceChangePercent), text(t.highPrice), text(t.lowPrice),
                    text(t.volume), text(t.quoteVolume), text(t.latestPrice));
  }
  return "[" + out.join(QStringLiteral("; ")).toStdString() + "]";
}

// What reading a frame gave: a record, or the text of the error it raised.
struct Outcome {
  CandleSocketRecord record;
  std::optional<QString> error;
  bool operator==(const Outcome&) const = default;
};

inline Outcome outcomeOf(const std::function<CandleSocketRecord()>& read) {
  try {
    return {read(), std::nullopt};
  } catch (const MarketFrameError& e) {
    return {std::monostate{}, e.text()};
  }
}

inline std::string describe(const Outcome& outcome) {
  return outcome.error ? "error: " + outcome.error->toStdString() : describe(outcome.record);
}

// The exchange's rules' answer for a frame: decoded, then the rules alone.
inline Outcome byRules(const ExchangeFrameRules& rules, const WebSocketFrame& frame, const QString& mode) {
  return outcomeOf([&]() -> CandleSocketRecord {
    const std::optional<Value> decoded = decodeFrame(frame);
    return decoded ? readDecodedCandles(rules, *decoded, mode) : CandleSocketRecord{};
  });
}

// A frame's text named for what it shows, in a table of cases.
struct NamedFrame {
  const char* name;
  QString text;
};

// with(from, to): the text with every `from` replaced by `to`.
inline auto replacingIn(QString text) {
  return [text = std::move(text)](const char* from, const char* to) {
    return QString(text).replace(QString::fromLatin1(from), QString::fromLatin1(to));
  };
}

// Every cut, every deletion and an insertion and a replacement of each
// character that shifts the JSON's structure or a number's form, at every
// place of the text; cuts as bytes.
inline void forEachMutation(const QString& text, const std::function<void(const WebSocketFrame&)>& visit) {
  const QString alphabet = QStringLiteral("\"\\ 0.e}[,:\u00e9");
  for (qsizetype i = 0; i <= text.size(); ++i) {
    visit(text.left(i).toUtf8());
    if (i == text.size()) break;
    visit(QString(text).remove(i, 1));
    for (QChar c : alphabet) {
      visit(QString(text).insert(i, c));
      visit(QString(text).replace(i, 1, c));
    }
  }
}

// Compares a tree-free reader with the rules wherever the reader gives an
// answer; counts the answers.
class HotFrameDifferential {
 public:
  using Reader = std::function<std::optional<CandleSocketRecord>(const WebSocketFrame&, const QString&)>;
  HotFrameDifferential(const ExchangeFrameRules& rules, Reader read) : rules_(rules), read_(std::move(read)) {}

  void check(const WebSocketFrame& frame, const QString& mode) {
    ++checked_;
    const std::optional<CandleSocketRecord> hot = read_(frame, mode);
    if (!hot) return;
    ++answered_;
    const Outcome rules = byRules(rules_, frame, mode);
    if (rules != Outcome{*hot, std::nullopt} && failures_++ < 10) {
      const QString text = std::holds_alternative<QString>(frame) ? std::get<QString>(frame)
                                                                  : QString::fromUtf8(std::get<QByteArray>(frame));
      ADD_FAILURE() << "hot path and rules differ on " << text.toStdString() << "\n  hot   " << describe(*hot)
                    << "\n  rules " << describe(rules);
    }
  }
  // As a text frame and as bytes, in both market modes.
  void checkEveryWay(const QString& text) {
    for (const char* mode : {"Spot", "Futures"}) {
      check(text, QString::fromLatin1(mode));
      check(text.toUtf8(), QString::fromLatin1(mode));
    }
  }
  // Every mutation of the text (forEachMutation).
  void checkMutations(const QString& text, const QString& mode) {
    forEachMutation(text, [&](const WebSocketFrame& frame) { check(frame, mode); });
  }
  int checked() const { return checked_; }
  int answered() const { return answered_; }

 private:
  const ExchangeFrameRules& rules_;
  Reader read_;
  int checked_ = 0;
  int answered_ = 0;
  int failures_ = 0;
};

// ---- Tickers ---------------------------------------------------------------

// What the ticker rules gave for a frame: the tickers, or the error's text.
struct TickerOutcome {
  std::vector<SymbolTickerPayload> tickers;
  std::optional<QString> error;
  bool operator==(const TickerOutcome&) const = default;
};

inline TickerOutcome tickersByRules(const ExchangeFrameRules& rules, const WebSocketFrame& frame, const QString& mode) {
  try {
    const std::optional<Value> decoded = decodeFrame(frame);
    return {decoded ? readDecodedTickers(rules, *decoded, mode) : std::vector<SymbolTickerPayload>{}, std::nullopt};
  } catch (const MarketFrameError& e) {
    return {{}, e.text()};
  }
}

// The hot ticker against the rules wherever it answers, the frame-level
// reader against the rules everywhere; counts the answers.
struct TickerDifferential {
  using Reader = std::function<std::optional<SymbolTickerPayload>(const WebSocketFrame&)>;
  TickerDifferential(const ExchangeFrameRules& rules, Reader read) : rules(rules), read(std::move(read)) {}
  const ExchangeFrameRules& rules;
  Reader read;
  int checked = 0, answered = 0, failures = 0;

  void check(const WebSocketFrame& frame, const QString& mode) {
    ++checked;
    const TickerOutcome ruled = tickersByRules(rules, frame, mode);
    const std::optional<SymbolTickerPayload> hot = read(frame);
    TickerOutcome whole;
    try {
      whole.tickers = readTickerSocketFrame(rules, frame, mode);
    } catch (const MarketFrameError& e) {
      whole.error = e.text();
    }
    if (hot) ++answered;
    const bool hotDiffers = hot && ruled != TickerOutcome{{*hot}, std::nullopt};
    // A change of NaN (an infinite open the long way) equals no NaN: the
    // frame-level reader is held to the rules' text.
    const bool wholeDiffers = whole.error != ruled.error || describe(whole.tickers) != describe(ruled.tickers);
    if ((hotDiffers || wholeDiffers) && failures++ < 10) {
      const QString text = std::holds_alternative<QString>(frame) ? std::get<QString>(frame)
                                                                  : QString::fromUtf8(std::get<QByteArray>(frame));
      ADD_FAILURE() << "hot path and rules differ on " << text.toStdString() << "\n  hot   "
                    << (hot ? describe(std::vector{*hot}) : "none") << "\n  whole " << describe(whole.tickers)
                    << "\n  rules " << (ruled.error ? ruled.error->toStdString() : describe(ruled.tickers));
    }
  }
  void checkEveryWay(const QString& text) {
    for (const char* name : {"Spot", "Futures"}) {
      const QString mode = QString::fromLatin1(name);
      check(text, mode);
      check(text.toUtf8(), mode);
    }
  }
};

}  // namespace kw::market_frames::test
