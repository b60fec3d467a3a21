/*
 * Brings up a throwaway X server and talks to it over a separate Xlib connection. Starting the
 * server yields a name such as ":99", which a client then takes to connect. If that connection
 * fails, the display pointer stays null, so callers check Open() before they use the other
 * methods. Requests that fail show up as false or empty results, because the error handler
 * swallows protocol errors. Waits for the server and for a selection are bounded by a steady-clock
 * deadline.
 */
#include "XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <thread>

namespace E2e {

namespace {

using TestSupport::cPatience;
using TestSupport::FindInPath;
using TClock = std::chrono::steady_clock;

/// Xlib's default handler ends the process; a window that vanished under a
/// request is a test failure to report, not a reason to die.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool TXvfb::Start(std::string& AError) {
  std::string Path;
  if (!FindInPath("Xvfb", &Path)) {
    AError = "Xvfb is not installed";
    return false;
  }
  int Pipe[2];
  if (::pipe2(Pipe, O_CLOEXEC) != 0) {
    AError = "no pipe";
    return false;
  }
  // Our copy of the write end is closed right after the start. If the server dies, the pipe then
  // has no writer left and read returns 0, instead of the loop running to its deadline.
  const bool Started = fServer.Start(
      {Path, "-displayfd", std::to_string(Pipe[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
      {}, Pipe[1]);
  ::close(Pipe[1]);
  // The server writes its display number once it accepts clients.
  std::string Number;
  const auto Deadline = TClock::now() + cPatience;
  // The number may arrive in pieces, so only the newline marks it complete: "9" and then "9\n"
  // give ":99". The short poll lets the deadline be checked even when nothing comes.
  while (Started && Number.find('\n') == std::string::npos && TClock::now() < Deadline) {
    pollfd Ready{Pipe[0], POLLIN, 0};
    if (::poll(&Ready, 1, 100) <= 0) continue;
    char Buffer[32];
    const ssize_t Got = ::read(Pipe[0], Buffer, sizeof Buffer);
    if (Got <= 0) break;
    Number.append(Buffer, static_cast<std::size_t>(Got));
  }
  ::close(Pipe[0]);
  if (Number.find('\n') == std::string::npos) {
    AError = "Xvfb did not start: " + fServer.Errors();
    fServer.Kill();
    return false;
  }
  fName = ":" + Number.substr(0, Number.find('\n'));
  return true;
}

TXClient::TXClient(const std::string& ADisplay) {
  // The handler holds for the whole process, not just this connection.
  XSetErrorHandler(IgnoreXError);
  fDisplay = XOpenDisplay(ADisplay.c_str());
  if (!fDisplay) return;
  // An unmapped window of our own to receive the selection.
  fOwnWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(fDisplay, fOwnWindow, PropertyChangeMask);
}

TXClient::~TXClient() {
  if (!fDisplay) return;
  XDestroyWindow(fDisplay, fOwnWindow);
  XCloseDisplay(fDisplay);
}

bool TXClient::SendDeleteWindow(unsigned long AWindow) {
  XEvent Event{};
  Event.xclient.type = ClientMessage;
  Event.xclient.window = AWindow;
  Event.xclient.message_type = XInternAtom(fDisplay, "WM_PROTOCOLS", False);
  // With format 32, Xlib takes the data as longs, even where a long has 64 bits.
  Event.xclient.format = 32;
  Event.xclient.data.l[0] = static_cast<long>(XInternAtom(fDisplay, "WM_DELETE_WINDOW", False));
  Event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window. Success means
  // only that it was sent, not that the window closed.
  const Status Sent = XSendEvent(fDisplay, AWindow, False, NoEventMask, &Event);
  XSync(fDisplay, False);
  return Sent != 0;
}

std::string TXClient::Selection(const char* ASelection, std::chrono::milliseconds ATimeout) {
  const Atom Selection = XInternAtom(fDisplay, ASelection, False);
  const Atom Utf8 = XInternAtom(fDisplay, "UTF8_STRING", False);
  const Atom Into = XInternAtom(fDisplay, "PLUGBOARD_E2E_SELECTION", False);
  if (XGetSelectionOwner(fDisplay, Selection) == None) return {};
  // Clears text left by an earlier request, so it cannot pass for the new answer.
  XDeleteProperty(fDisplay, fOwnWindow, Into);
  XConvertSelection(fDisplay, Selection, Utf8, Into, fOwnWindow, CurrentTime);
  XFlush(fDisplay);

  const auto Deadline = TClock::now() + ATimeout;
  while (TClock::now() < Deadline) {
    XEvent Event;
    if (!XCheckTypedWindowEvent(fDisplay, fOwnWindow, SelectionNotify, &Event)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // The owner could not supply the selection as UTF-8.
    if (Event.xselection.property == None) return {};
    Atom Type;
    int Format;
    unsigned long Count, After;
    unsigned char* Data = nullptr;
    std::string Text;
    // The length counts 4-byte units, so up to 4 MiB are read. Only with format 8 is Count a
    // number of bytes; other formats give an empty text.
    if (XGetWindowProperty(fDisplay, fOwnWindow, Into, 0, 1 << 20, True, AnyPropertyType, &Type, &Format, &Count,
                           &After, &Data) == Success &&
        Data && Format == 8)
      Text.assign(reinterpret_cast<const char*>(Data), Count);
    if (Data) XFree(Data);
    return Text;
  }
  return {};
}

std::vector<std::uint32_t> TXClient::Capture(unsigned long AWindow, TRect ARect) {
  std::vector<std::uint32_t> Pixels;
  // Null as well when ARect reaches outside the window or the window is not viewable.
  XImage* Image = XGetImage(fDisplay, AWindow, ARect.Left, ARect.Top, static_cast<unsigned>(ARect.Width),
                            static_cast<unsigned>(ARect.Height), AllPlanes, ZPixmap);
  if (!Image) return Pixels;
  Pixels.reserve(static_cast<std::size_t>(ARect.Width) * static_cast<std::size_t>(ARect.Height));
  // Pixel (X, Y) lands at Y * Width + X: in a rectangle 3 wide, (1, 2) is element 7.
  for (int Y = 0; Y < ARect.Height; ++Y)
    for (int X = 0; X < ARect.Width; ++X) Pixels.push_back(static_cast<std::uint32_t>(XGetPixel(Image, X, Y)));
  XDestroyImage(Image);
  return Pixels;
}

bool TXClient::Size(unsigned long AWindow, int& AWidth, int& AHeight) {
  XWindowAttributes Attributes;
  if (!XGetWindowAttributes(fDisplay, AWindow, &Attributes)) return false;
  AWidth = Attributes.width;
  AHeight = Attributes.height;
  return true;
}

}  // namespace E2e
