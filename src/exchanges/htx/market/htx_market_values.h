#pragma once

#include "exchanges/shared/ws_payload_decoding.h"
#include "exchanges/shared/answer_fields.h"
#include "exchanges/shared/candle_answer_reader.h"
#include "foundation/value.h"
#include "services/transport/web_socket_frame.h"

#include <QString>

#include <initializer_list>
#include <optional>

// How HTX's answers and symbols read: the okay test and the error text of
// an answer, the socket frames' decoding, the candle periods and the three
// symbol forms (spot symbol, contract code, socket symbol).
namespace kw::htx {

// "status" is the text "ok", or "code" is the integer 200.
bool isOkResponse(const Value& answer);
// "htx_api_error" with HTX's own words (apiErrorDetail), from the first
// present of "code", "err_code", "err-code" and of "err-msg", "err_msg",
// "message", "errMessage"; "htx_api_request_failed" when neither is there.
QString resolveApiError(const Value& answer);
// HTX's own words of a refusal, "<code> <message>" as they came; "" when
// the answer names neither.
QString apiErrorDetail(const Value& answer);

// A frame's JSON: text as JSON, else the text; bytes gunzipped then read as
// strict UTF-8 JSON, else the bytes themselves read so, else the bytes.
exchange_shared::WsPayload decodeWsPayload(const WebSocketFrame& frame);

using exchange_shared::firstPresent;

// HTX's period of an interval code ("1h" is "60min", "1M" "1mon"; exact and
// case-sensitive); none for one HTX has no period for.
std::optional<QString> resolvePeriod(const QString& interval);

// The upper-cased symbol names USDT or USDC.
bool isUsdtSymbol(const QString& symbol);
// A swap request is USDT-margined when its mode names USDT or USDC, else
// when its symbol does; otherwise coin-margined.
bool isUsdtRequest(const QString& mode, const QString& symbol);
// "BTCUSDT" is "BTC-USDT", "ETHUSDC" "ETH-USDC"; a code holding "-" stays;
// "BTCUSD" becomes "BTC-USD" only when not isUsdt.
QString resolveContractCode(const QString& symbol, bool isUsdt);
// The symbol of a socket topic: the upper-cased contract code for swaps,
// the lower-cased normalised pair for spot.
QString resolveWsSymbol(const QString& symbol, bool isFutures);
// "USDT" or "USDC" when the code names one, else "USDT" for the
// USDT-margined list and "COIN" for the coin-margined one.
QString resolveTickerMode(const QString& rawCode, bool isUsdt);

// HTX candle answers as the byte reader takes them: {"status": "ok",
// "data": [{"id", "open", "close", "low", "high", "amount", "vol", ...}]},
// the rows named as HtxService::mapKlineRow reads them.
inline constexpr exchange_shared::CandleRowFields kCandleFields{
    {"id", "ts", "timestamp"}, "open", "high", "low", "close", {"amount", "vol"}, true};
inline constexpr exchange_shared::CandleEnvelope kCandleEnvelope{{}, "data", "status", "ok", false, true, false,
                                                                 &kCandleFields};

}  // namespace kw::htx
