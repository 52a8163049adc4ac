// Feeds arbitrary launch arguments and forwarded lines to the deep-link
// readers: the runner's choice of the arguments that are our links, and the
// extension id a text names (resolveMarketExtensionIdFromText). Neither may
// throw, and a named id is never blank nor padded with blanks.
//
// The input is the arguments, separated by NUL bytes.
#include "main.h"
#include "runner/deep_link_forwarder.h"
#include "fuzz_support.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QStringList parts;
  for (const QByteArray& part : kw::fuzz::bytesOf(data, size).toByteArray().split('\0')) {
    parts.push_back(QString::fromUtf8(part));
  }
  const QStringList args = parts;
  const QStringList links = kw::deepLinkArguments(args);
  for (const QStringList* texts : {&args, &links}) {
    for (const QString& text : *texts) {
      const std::optional<QString> id = kw::resolveMarketExtensionIdFromText(text);
      if (id && (id->isEmpty() || *id != id->trimmed())) kw::fuzz::fail("a blank or padded extension id", *id);
    }
  }
  return 0;
}
