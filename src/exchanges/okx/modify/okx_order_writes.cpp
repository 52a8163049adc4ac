#include "exchanges/okx/modify/okx_order_writes.h"

#include "common/i18n/translation.h"
#include "common/utils/value_readers.h"
#include "exchanges/okx/spot/okx_order_numbers.h"

#include <cmath>
#include <memory>

namespace kw::okx {

namespace {

QString trimmedText(const Value& value) {
  return value.isNull() ? QString() : value_readers::valueText(value).trimmed();
}

// The plain name of an amend field: "newTpTriggerPx" is "tpTriggerPx".
QString plainName(const QString& field) { return field.at(3).toLower() + field.mid(4); }
bool isAmendField(const QString& field) { return field.size() > 3 && field.startsWith(u"new"); }

bool sameValue(const Value& shown, const Value& asked) {
  const QString a = trimmedText(shown);
  const QString b = trimmedText(asked);
  const auto blank = [](const QString& text) { return text.isEmpty() || text == u"0"; };
  if (blank(a) && blank(b)) return true;
  bool aNumber = false, bNumber = false;
  const double x = a.toDouble(&aNumber);
  const double y = b.toDouble(&bNumber);
  if (aNumber && bNumber) return std::abs(x - y) <= 1e-12 * std::max(1.0, std::abs(y));
  return a == b;
}

bool showsFields(const Value& shown, const Value& asked) {
  if (!asked.isMap()) return true;
  for (const auto& [field, value] : asked.asMap()) {
    if (!isAmendField(field)) continue;
    if (!sameValue(shown.get(plainName(field)), value)) return false;
  }
  return true;
}

}  // namespace

WriteSend restSend(OrderAccount account, Value body, QString path) {
  return [account = std::move(account), body = std::move(body), path = std::move(path)](CallContext context) {
    return sendSignedWrite(account, body, path, std::move(context));
  };
}

QCoro::Task<Value> cancelOnRoad(OrderAccount account, OkxOrderRef ref, WriteSend send, QString requestId) {
  const QString named = ref.orderId.trimmed().isEmpty() ? ref.clientId.trimmed() : ref.orderId.trimmed();
  const bool algo = ref.algo;
  exchange_shared::OrderWrite write{
      .labels = roadLabels(QStringLiteral("okx_cancel_unconfirmed")),
      .tag = algo ? QStringLiteral("Cancel][algo") : QStringLiteral("Cancel"),
      .clientOrderId = named,
      .requestId = requestId.isEmpty() ? makeRequestId(QStringLiteral("okxc")) : requestId,
      .send = std::move(send),
      .read =
          [](const exchange_shared::WriteAnswer& answer) {
            return readWriteAnswer(answer, tr(QStringLiteral("okx_cancel_failed")));
          },
      .lookUp = [account, ref] { return lookUpOrder(account, ref); },
      .found = [algo](const Value& row) { return cancelFoundRow(row, algo); }};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  const OrderResult result = co_await std::move(writing);
  co_return cancelAnswerOf(result);
}

bool rowShowsAmend(const Value& row, const Value& body) {
  if (!row.isMap() || !showsFields(row, body)) return false;
  const Value& args = body.get(QStringLiteral("attachAlgoOrds"));
  if (!args.isList()) return true;
  const Value& entries = row.get(QStringLiteral("attachAlgoOrds"));
  for (const Value& arg : args.asList()) {
    bool shown = false;
    if (entries.isList())
      for (const Value& entry : entries.asList()) shown = shown || showsFields(entry, arg);
    if (!shown) return false;
  }
  return true;
}

QCoro::Task<OrderResult> amendOnRoad(OrderAccount account, OkxOrderRef ref, Value body, WriteSend send, bool futures,
                                     QString fallback, QString requestId) {
  const QString named = ref.orderId.trimmed().isEmpty() ? ref.clientId.trimmed() : ref.orderId.trimmed();
  // Set when the answer left the outcome open and the road looked it up.
  const auto lookedUp = std::make_shared<bool>(false);
  exchange_shared::OrderWrite write{
      .labels = roadLabels(QStringLiteral("okx_amend_unconfirmed")),
      .tag = QStringLiteral("Amend"),
      .clientOrderId = named,
      .requestId = requestId.isEmpty() ? makeRequestId(QStringLiteral("okxa")) : requestId,
      .send = std::move(send),
      .read = [fallback](const exchange_shared::WriteAnswer& answer) { return readWriteAnswer(answer, fallback); },
      // Found only once the row shows the amend: a row still showing the
      // old values is asked again, OKX may still be changing it.
      .lookUp = [account, ref, body, lookedUp]() -> QCoro::Task<exchange_shared::OrderLookUpAnswer> {
        *lookedUp = true;
        auto looking = lookUpOrder(account, ref);
        exchange_shared::OrderLookUpAnswer found = co_await std::move(looking);
        if (found.row && !rowShowsAmend(*found.row, body)) {
          found.answer = *found.row;
          found.row.reset();
        }
        co_return found;
      },
      .found = {}};
  auto writing = exchange_shared::sendOrderWrite(std::move(write));
  OrderResult result = co_await std::move(writing);
  // No answer and no row showing the change: the list shows what OKX holds.
  if (!result.success && *lookedUp) {
    // What the look-up answered is no answer of the amend's.
    result.raw.reset();
    refreshOrdersAfterUnknownChange(account, futures);
  }
  co_return result;
}

}  // namespace kw::okx
