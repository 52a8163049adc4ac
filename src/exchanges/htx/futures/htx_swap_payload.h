#pragma once

#include "common/models/order_models.h"
#include "foundation/value.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// How an OrderRequest becomes an HTX swap order: whole contracts from the
// contract's size, prices on its tick, HTX's offset, direction, leverage,
// price and trigger types, the TP/SL legs, the socket message, the numeric
// client order id and the volume keys of the answer. Pure functions; the
// contract data comes from HtxService's cache.
namespace kw::htx {

// One swap contract's data from the symbol catalog.
struct ContractMeta {
  double contractSize = 1;    // base units per contract, above 0
  double priceTick = 0.0001;  // price step, above 0
};

// The contract data of a futures catalog row ("extra" sizes and ticks,
// else "price_place"; the defaults when it names none).
ContractMeta contractMetaOfCatalogRow(const Value& row);

// Whole contracts are counted with this much of a contract to spare, so a
// quantity that is a whole number of contracts in decimal (0.043 BTC at
// 0.001) is not cut by the binary quotient's last bit (42.99999999999999).
inline constexpr double kContractTolerance = 1e-9;

struct VolumeCheck {
  bool valid = false;
  qint64 volume = 0;      // whole contracts to send; 0 when not valid
  QString message;        // the failure text; empty when valid
  double rawVolume = 0;   // contracts before rounding down
  bool adjusted = false;  // the volume differs from the raw one
  bool promotedToMinVolume = false;

  static VolumeCheck ok(qint64 volume, bool adjusted, double rawVolume, bool promoted = false);
  static VolumeCheck invalid(QString message);
};

// The quantity in whole contracts, rounded down (never up, but for the
// close-all and strategy-percent promotions to one contract).
VolumeCheck checkOrderVolume(const ContractMeta* meta, const OrderRequest& request);
bool canPromoteCloseAllToMinVolume(bool inContracts, const OrderRequest& request);
bool canPromoteBlueprintPercentOrderToMinVolume(const ContractMeta* meta, bool inContracts,
                                                const OrderRequest& request);

// The price on the meta's tick without floating-point residue; 0 for a
// price not above 0; unchanged without meta.
double normalizePriceByMeta(const ContractMeta* meta, double price);
int resolveTickDecimals(double tick);

QString resolveOffset(const OrderRequest& request);                 // "open" / "close"
QString resolveDirection(OrderSide side);                           // "buy" / "sell"
qint64 resolveLeverage(const OrderRequest& request);                // extra "lever", else the order settings'; >= 1
QString resolveOrderPriceType(const OrderRequest& request);         // "ioc", "fok", "limit", "opponent"
QString resolveTriggerOrderPriceType(const OrderRequest& request);  // extra "orderPriceType", else by type
QString resolveTriggerType(const OrderRequest& request);            // "ge" / "le"
QString resolveTpSlOrderSide(const OrderRequest& request);          // "tp" / "sl"
bool isStopOrder(const OrderRequest& request);
bool isTpSlOrderRequest(const OrderRequest& request);
bool hasAttachedTpSlInNormalOrder(const OrderRequest& request);

// The socket ops a request is tried with, in order.
QStringList buildFuturesOrderWsOpCandidates(const OrderRequest& request);
// {"op", "cid", "data"}; data carries "client_order_id" when clientOrderId
// (numeric, normalizeClientOrderId) is not empty, as the REST bodies do,
// so that an order is found by it whichever road it took.
Value buildFuturesOrderWsPayload(const QString& contractCode, const ContractMeta* meta, const QString& op,
                                 const OrderRequest& request, const QString& cid, qint64 volume,
                                 const QString& clientOrderId = {});
// The attached take-profit and stop-loss fields of a normal order.
void appendTpSlParams(Value& body, const OrderRequest& request, const ContractMeta* meta);

// The first value whose text reads as a number above 0, else 0; the first
// non-empty trimmed text, else "".
double readExtraDouble(const Value& extra, std::initializer_list<const char*> keys);
QString readExtraString(const Value& extra, std::initializer_list<const char*> keys);

// An id of 1 to 18 digits not led by 0 as it is (HTX takes a positive long);
// "" for a blank one; any other id
// becomes now's epoch ms followed by a five-digit hash of it.
QString normalizeClientOrderId(const std::optional<QString>& id);

// The answer's entries (or {"raw": answer}) with "htxSubmittedVolume",
// "htxRawVolume", "htxPromotedToMinVolume" (after a promotion) and
// "normalizedQuantity" / "normalizedQuantityUnit".
Value augmentSubmitRawWithVolume(const ContractMeta* meta, const Value& answer, const VolumeCheck& check);

}  // namespace kw::htx
