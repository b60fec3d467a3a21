#pragma once
// The reliability tests' view of the real window: what its data handler
// receives, what its output box holds, its socket, the documented write
// failures. Login, waits and outlets come from QtTestSupport.h.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BoxCatcher.h"
#include "Patience.h"
#include "QtTestSupport.h"
#include "FormMain.h"
#include "ProcessProbe.h"

constexpr int WaitMs = TestSupport::cPatienceMs;

/// Our sockets and eventfds once Qt's pooled threads have ended: each holds
/// an eventfd for its event loop, and they come and go on Qt's own schedule
/// (a failure box may start one).
inline std::size_t WindowDescriptors() {
  QThreadPool::globalInstance()->waitForDone();
  return OwnDescriptors();
}

/// Every text that reaches the window's data handler, in order; the window
/// still appends each to its output box.
class TDeliveryTap {
 public:
  explicit TDeliveryTap(TFormMain& AForm) {
    const TIdTelnetDataAvailEvent Window = AForm.IdTelnet1->OnDataAvailable();
    AForm.IdTelnet1->SetOnDataAvailable([this, Window](TIdTelnet* ASender, const std::u16string& ABuffer) {
      Deliveries.push_back(ABuffer);
      Joined += ABuffer;
      Window(ASender, ABuffer);
    });
  }
  std::vector<std::u16string> Deliveries;
  std::u16string Joined;
};

/// What the output box holds for these deliveries: each appended as one item,
/// so each ends in a line break; CR LF, a lone CR and a lone LF each break a
/// line. Block breaks read as U+2029 in the document's raw text.
inline QString ExpectedMemoRawText(const std::vector<std::u16string>& ADeliveries) {
  QString Text;
  for (const std::u16string& Delivery : ADeliveries) {
    for (std::size_t I = 0; I < Delivery.size(); ++I) {
      const char16_t C = Delivery[I];
      if (C == u'\r' && I + 1 < Delivery.size() && Delivery[I + 1] == u'\n') continue;  // the LF breaks
      Text += (C == u'\r' || C == u'\n') ? QChar(QChar::ParagraphSeparator) : QChar(C);
    }
    Text += QChar(QChar::ParagraphSeparator);
  }
  return Text;
}

/// The output box's characters as the document holds them (no conversion of
/// non-breaking spaces or separators, unlike toPlainText). The document
/// always ends with one empty block, whose separator is not part of it.
inline QString MemoRawText(const TFormMain& AForm) { return AForm.MemoOutput->document()->toRawText(); }

/// The window's socket to AAddress:APort, found among the process's descriptors.
inline int ClientSocketTo(const char* AAddress, std::uint16_t APort) {
  in_addr Wanted{};
  ::inet_pton(AF_INET, AAddress, &Wanted);
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int Fd = -1;
    try {
      Fd = std::stoi(Entry.path().filename().string());
    } catch (...) {
      continue;
    }
    sockaddr_in Peer{};
    socklen_t Length = sizeof Peer;
    if (::getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Length) != 0 || Peer.sin_family != AF_INET) continue;
    if (Peer.sin_addr.s_addr == Wanted.s_addr && ntohs(Peer.sin_port) == APort) return Fd;
  }
  return -1;
}

/// Messages that the documented failures of a command write carry.
inline bool IsDocumentedWriteFailure(const QString& AText) {
  static const QString Known[] = {
      QStringLiteral("Connection Closed Gracefully."),
      QStringLiteral("Socket Error # 10054\r\nConnection reset by peer."),
      QStringLiteral("Socket Error # 10053\r\nSoftware caused connection abort."),
      QStringLiteral("Socket Error # 10058\r\nCannot send or receive after socket is closed."),
  };
  for (const QString& K : Known)
    if (AText == K) return true;
  return false;
}
