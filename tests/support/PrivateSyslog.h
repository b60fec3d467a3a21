#pragma once
// A syslog of the test's own: a datagram socket at /dev/log, where syslog(3)
// sends, read by a thread of its own so that a sender never blocks on a full
// queue. Only for the copy that RunCaseInPrivateMountNs started, after
// CoverDev() (PrivateMountNs.h): the machine's /dev/log is never touched.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class TPrivateSyslog {
 public:
  TPrivateSyslog() = default;
  TPrivateSyslog(const TPrivateSyslog&) = delete;
  TPrivateSyslog& operator=(const TPrivateSyslog&) = delete;
  ~TPrivateSyslog();

  /// Binds APath and starts reading; empty on success, else why not.
  std::string Start(const std::string& APath = "/dev/log");
  /// The messages so far, in order, as sent: "<PRI>TIME IDENT[PID]: TEXT".
  std::vector<std::string> Messages() const;

 private:
  void Read();
  int fSocket = -1;
  int fStop[2] = {-1, -1};
  mutable std::mutex fMutex;
  std::vector<std::string> fMessages;
  std::thread fReader;
};

/// The messages from AIdent as "PRI TEXT" (PRI: facility * 8 + level).
std::vector<std::string> SyslogTexts(const std::vector<std::string>& AMessages, const std::string& AIdent);

}  // namespace TestSupport
