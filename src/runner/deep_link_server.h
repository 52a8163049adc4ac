#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

namespace kw {

// The running instance's end of launch forwarding: a local socket that only
// this user may open, on which a later launch writes one line per
// connection: a link, or an empty line when it carries none. Lines that are
// too long or are not text are dropped.
class DeepLinkServer : public QObject {
  Q_OBJECT
 public:
  explicit DeepLinkServer(QObject* parent = nullptr);
  ~DeepLinkServer() override;

  // Listens at socketPath. False when another instance already answers
  // there (it keeps receiving the links) or the socket cannot be made; a
  // socket file left by an instance that ended is replaced.
  bool listen(const QString& socketPath);
  bool isListening() const { return server_.isListening(); }
  QString socketPath() const { return server_.fullServerName(); }

 Q_SIGNALS:
  // A later launch handed itself over (once per line taken, before its link).
  void launchHandedOver();
  // One forwarded link, as the later launch wrote it.
  void linkReceived(const QString& link);

 private:
  void acceptConnections();
  struct PendingLine {
    QByteArray bytes;
    bool finished = false;
  };
  void readLine(QLocalSocket* socket, PendingLine& line);

  QLocalServer server_;
};

}  // namespace kw
