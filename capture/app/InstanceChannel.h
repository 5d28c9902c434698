#pragma once
// How a second copy of the program finds the running one and hands it its
// command line. On the original platform this is FindWindow by the frame's
// window class and WM_COPYDATA; until windows can be reached between
// processes, the running copy listens on a per-user socket named after its
// window class (in the object folder, user-only) and turns each record into
// the same message to its frame. The session-wide window messaging that comes
// later replaces this channel.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The running copy's side.
class CInstanceChannel : public QObject {
public:
  CInstanceChannel();
  ~CInstanceChannel() override;

  static std::filesystem::path SocketPath(const CString& windowClass);

  // Listens for the window class and delivers records to the window: an
  // activation brings it (or its modal dialog) to the front, copy data
  // arrives as WM_COPYDATA with a null sender. A stale socket left by a copy
  // that died is replaced; the caller holds the start mutex, so no live copy
  // can be listening on it.
  bool Listen(const CString& windowClass, HWND target);
  void Close();

private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);
  QLocalServer* server_ = nullptr;
  HWND target_ = 0;
  std::filesystem::path path_;
};

// The second copy's side: a connection to the running copy.
class CRunningInstance {
public:
  ~CRunningInstance();
  // Null when no copy listens for the window class.
  static std::unique_ptr<CRunningInstance> Find(const CString& windowClass);

  bool Activate();
  // The running window's answer to WM_COPYDATA; nullopt when the copy did not
  // answer (it closed, or spoke something else).
  std::optional<std::int32_t> SendCopyData(std::uint32_t code, const std::vector<std::uint8_t>& data);

private:
  CRunningInstance() = default;
  std::optional<std::int32_t> Exchange(const std::vector<std::uint8_t>& request);
  std::unique_ptr<QLocalSocket> socket_;
};
