/*
 * Carries requests from a second copy to the running one over a local socket. The second copy
 * connects with Find, and Activate and SendCopyData each send one record through Exchange, which
 * waits for the reply. In the running copy OnNewConnection turns away other users, and OnReadyRead
 * gathers bytes into records, acts on the target window and answers each. Both sides derive the
 * socket's path from the window class, so they must name the same one.
 */
#include "capture/app/InstanceChannel.h"

#include "capture/app/CopyDataRecord.h"
#include "platform/system/SystemPaths.h"
#include "platform/ui/Wnd.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Limits connecting and, separately, sending a request.
constexpr int kConnectMs = 2000;
// The running copy answers WM_COPYDATA after acting on it (opening the
// document may ask the user first), so the reply may take a while.
constexpr int kReplyMs = 120000;
constexpr const char* kBufferProperty = "kavroCopyDataBuffer";

bool PeerIsThisUser(QLocalSocket* socket) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The system reports the user id of the connecting process. When it can't be had, the peer
  // counts as another user.
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

} // namespace

CInstanceChannel::CInstanceChannel() = default;

CInstanceChannel::~CInstanceChannel() { Close(); }

std::filesystem::path CInstanceChannel::SocketPath(const CString& windowClass) {
  return kavro::ObjectDirectory() / ("window-" + kavro::ObjectFileName(windowClass.ToUtf8()) + ".sock");
}

bool CInstanceChannel::Listen(const CString& windowClass, HWND target) {
  Close();
  path_ = SocketPath(windowClass);
  if (!kavro::EnsurePrivateDirectory(path_.parent_path())) return false;
  QString name = QString::fromStdString(path_.string());
  // Listening fails while an old socket file occupies the path.
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  // Must be set before listen, which creates the socket file with these rights.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    delete server_;
    server_ = nullptr;
    return false;
  }
  target_ = target;
  connect(server_, &QLocalServer::newConnection, this, &CInstanceChannel::OnNewConnection);
  return true;
}

void CInstanceChannel::Close() {
  if (!server_) return;
  server_->close(); // also removes the socket file
  // The sockets from nextPendingConnection are children of the server, so open connections are
  // deleted with it.
  delete server_;
  server_ = nullptr;
  target_ = 0;
}

void CInstanceChannel::OnNewConnection() {
  // One signal may stand for several waiting connections. server_ is tested on each round, so a
  // Close made while a record is handled ends the loop.
  while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    // Bytes that came before readyRead was connected may bring no further signal, and the request
    // would wait unanswered.
    if (socket->bytesAvailable() > 0) OnReadyRead(socket);
  }
}

void CInstanceChannel::OnReadyRead(QLocalSocket* socket) {
  // A record may come in pieces, or several at once, so the rest of the last call is put in front
  // of the new bytes.
  QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
  for (;;) {
    SCopyDataRecord record;
    std::size_t consumed = 0;
    auto state = ParseCopyDataRecord(reinterpret_cast<const std::uint8_t*>(buffer.constData()),
                                     std::size_t(buffer.size()), record, consumed);
    if (state == ECopyDataParse::Invalid) {
      socket->abort();
      return;
    }
    if (state == ECopyDataParse::Incomplete) break;
    buffer.remove(0, qsizetype(consumed));

    // Stays 0 when the window is gone. The reply is sent all the same, so the second copy need not
    // wait for its timeout.
    std::int32_t result = 0;
    CWnd* wnd = CWnd::FromHandle(target_);
    if (wnd && record.kind == SCopyDataRecord::Activate) {
      CWnd* popup = wnd->GetLastActivePopup();
      if (wnd->IsIconic()) wnd->ShowWindow(SW_RESTORE);
      popup->SetForegroundWindow();
      result = 1;
    } else if (wnd) {
      COPYDATASTRUCT data;
      data.dwData = record.code;
      data.cbData = DWORD(record.data.size());
      data.lpData = record.data.empty() ? nullptr : record.data.data();
      // SendMessage returns after the window has handled the message, so data may point into the
      // local record.
      result = std::int32_t(wnd->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)));
    }
    auto reply = EncodeCopyDataReply(result);
    socket->write(reinterpret_cast<const char*>(reply.data()), qint64(reply.size()));
    // Sends the answer now, since acting on a further record in the buffer may take long.
    socket->flush();
  }
  socket->setProperty(kBufferProperty, buffer);
}

CRunningInstance::~CRunningInstance() = default;

std::unique_ptr<CRunningInstance> CRunningInstance::Find(const CString& windowClass) {
  auto path = CInstanceChannel::SocketPath(windowClass);
  std::error_code error;
  // The file alone proves nothing, as a copy that died can leave it behind; the connection below
  // decides. An error in the check counts as no file.
  if (!std::filesystem::exists(path, error)) return nullptr;
  std::unique_ptr<CRunningInstance> instance(new CRunningInstance);
  instance->socket_ = std::make_unique<QLocalSocket>();
  instance->socket_->connectToServer(QString::fromStdString(path.string()));
  if (!instance->socket_->waitForConnected(kConnectMs)) return nullptr;
  return instance;
}

bool CRunningInstance::Activate() {
  SCopyDataRecord record;
  record.kind = SCopyDataRecord::Activate;
  // True means that a valid reply came, even one with result 0.
  return Exchange(EncodeCopyDataRecord(record)).has_value();
}

std::optional<std::int32_t> CRunningInstance::SendCopyData(std::uint32_t code, const std::vector<std::uint8_t>& data) {
  if (data.size() > kMaxCopyData) return std::nullopt;
  SCopyDataRecord record;
  record.kind = SCopyDataRecord::CopyData;
  record.code = code;
  record.data = data;
  return Exchange(EncodeCopyDataRecord(record));
}

std::optional<std::int32_t> CRunningInstance::Exchange(const std::vector<std::uint8_t>& request) {
  if (!socket_ || socket_->state() != QLocalSocket::ConnectedState) return std::nullopt;
  socket_->write(reinterpret_cast<const char*>(request.data()), qint64(request.size()));
  if (!socket_->waitForBytesWritten(kConnectMs)) return std::nullopt;
  QByteArray reply;
  // A reply has eight bytes and may come in parts. Reading no more than are missing leaves later
  // bytes in the socket, and the time limit holds for each wait, not for the whole reply.
  while (reply.size() < 8) {
    if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(kReplyMs)) return std::nullopt;
    reply += socket_->read(8 - reply.size());
  }
  std::int32_t result = 0;
  if (ParseCopyDataReply(reinterpret_cast<const std::uint8_t*>(reply.constData()), std::size_t(reply.size()),
                         result) != ECopyDataParse::Complete)
    return std::nullopt;
  return result;
}
