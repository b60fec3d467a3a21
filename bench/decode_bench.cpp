// Decoder throughput against libtelnet on the same in-memory streams.
//
//   decode_bench [MiB] [rounds]           table of MiB/s, ours / libtelnet / ratio / floor
//   decode_bench --one STREAM IMPL MiB    one pass (for callgrind; see callgrind_decode.sh)
//
// Both decoders are fed 32768-octet chunks and produce each chunk's data text
// as 16-bit characters, delivered once per chunk. Ours includes widening the
// chunk into 16-bit characters first, as the reader hands it over; libtelnet
// widens the data runs it reports. Both answer with one policy: ECHO accepted
// both ways, TERMINAL-TYPE agreed to, END-OF-RECORD accepted, the rest refused,
// SEND answered with "dumb". The floor is widening alone. Throughput counts
// input octets.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <libtelnet.h>  // needs size_t first

#include "IdTelnetDecoder.h"

namespace {

using TOctets = std::vector<std::uint8_t>;
constexpr std::size_t ChunkSize = 32768;

// ---- streams (fixed seeds) ----

struct TRandom {
  std::uint64_t S;
  std::uint64_t Next() {
    S ^= S >> 12;
    S ^= S << 25;
    S ^= S >> 27;
    return S * 0x2545F4914F6CDD1DULL;
  }
  unsigned Below(unsigned N) { return static_cast<unsigned>((Next() >> 32) % N); }
};

/// Printable lines of 20 to 80 characters ending in CR LF.
void AppendText(TOctets& AOut, TRandom& ARandom, std::size_t ACount, unsigned& AColumn) {
  for (std::size_t I = 0; I < ACount; ++I) {
    if (AColumn >= 20 && ARandom.Below(60) == 0) {
      AOut.push_back('\r');
      AOut.push_back('\n');
      AColumn = 0;
      ++I;
    } else {
      AOut.push_back(static_cast<std::uint8_t>(32 + ARandom.Below(95)));
      ++AColumn;
    }
  }
}

enum TStream { stPlain, stIacIac, stNegotiation, stRandom, stCount };
const char* const StreamNames[stCount] = {"plain text", "1% IAC IAC", "negotiation/~200", "random octets"};

TOctets MakeStream(TStream AKind, std::size_t ASize) {
  TRandom Random{0x9E3779B97F4A7C15ULL + static_cast<unsigned>(AKind)};
  TOctets Out;
  Out.reserve(ASize + 64);
  unsigned Column = 0;
  while (Out.size() < ASize) {
    switch (AKind) {
      case stPlain:
        AppendText(Out, Random, 4096, Column);
        break;
      case stIacIac:
        for (int I = 0; I < 4096; ++I) {
          if (Random.Below(100) == 0) {
            Out.push_back(255);
            Out.push_back(255);
          } else {
            AppendText(Out, Random, 1, Column);
          }
        }
        break;
      case stNegotiation: {
        AppendText(Out, Random, 100 + Random.Below(201), Column);
        static const std::uint8_t Options[] = {1, 3, 24, 25, 31};
        static const std::uint8_t Verbs[] = {251, 252, 253, 254};
        if (Random.Below(5) == 0) {
          Out.insert(Out.end(), {255, 250, 24, 1, 255, 240});  // terminal-type request
        } else {
          Out.insert(Out.end(), {255, Verbs[Random.Below(4)], Options[Random.Below(5)]});
        }
        break;
      }
      default:
        for (int I = 0; I < 4096; ++I) Out.push_back(static_cast<std::uint8_t>(Random.Next() >> 56));
        break;
    }
  }
  Out.resize(ASize);
  return Out;
}

// ---- widening, shared by everyone ----

/// Octets as 16-bit characters, octet n becoming character n, built in one
/// pass (no zero-fill first).
std::u16string Widened(const std::uint8_t* AOctets, std::size_t ACount) {
  return std::u16string(AOctets, AOctets + ACount);
}

/// Appends octets as 16-bit characters.
void AppendWidened(std::u16string& AText, const std::uint8_t* AOctets, std::size_t ACount) {
  if (AText.empty()) {
    AText = Widened(AOctets, ACount);
    return;
  }
  const std::size_t Old = AText.size();
  AText.resize(Old + ACount);
  char16_t* Out = AText.data() + Old;
  for (std::size_t I = 0; I < ACount; ++I) Out[I] = AOctets[I];
}

/// Where each chunk's text goes: counted when timing, kept when comparing.
struct TDelivery {
  bool Keep = false;
  std::u16string All;
  std::size_t Count = 0;
  void operator()(const std::u16string& AText) {
    Count += AText.size();
    if (Keep) All += AText;
  }
};

// ---- ours ----

class TBenchSink final : public TIdTelnetDecoderSink {
 public:
  std::size_t ReplyOctets = 0;
  std::u16string Terminal = u"dumb";
  void SendReply(std::span<const std::uint8_t> Reply) override { ReplyOctets += Reply.size(); }
  void NotifyTelnetCommand(TIdTelnetCommand) override {}
  void FinishSubnegotiation(std::span<const std::uint8_t> Data) override { AnswerSubnegotiation(Data, Terminal, *this); }
};

[[gnu::noinline]] std::size_t RunOurs(const TOctets& AStream, TDelivery& ADelivery) {
  TBenchSink Sink;
  TIdTelnetState State = TIdTelnetState::tnsDATA;
  std::vector<std::uint8_t> Subnegotiation;
  for (std::size_t At = 0; At < AStream.size(); At += ChunkSize) {
    const std::size_t N = std::min(ChunkSize, AStream.size() - At);
    const std::u16string Chunk = Widened(AStream.data() + At, N);  // the reader's hand-over
    std::u16string Data;                                          // as TIdTelnet::DecodeChunk does
    if (DecodeTelnetChunk(Chunk, State, Subnegotiation, Data, Sink))
      ADelivery(Chunk);
    else if (!Data.empty())
      ADelivery(Data);
  }
  return Sink.ReplyOctets;
}

// ---- libtelnet ----

const telnet_telopt_t Policy[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_EOR, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

struct TLibtelnetContext {
  std::u16string Data;
  std::size_t ReplyOctets = 0;
};

void LibtelnetEvent(telnet_t* ATelnet, telnet_event_t* AEvent, void* AUser) {
  auto* Context = static_cast<TLibtelnetContext*>(AUser);
  switch (AEvent->type) {
    case TELNET_EV_DATA:
      AppendWidened(Context->Data, reinterpret_cast<const std::uint8_t*>(AEvent->data.buffer), AEvent->data.size);
      break;
    case TELNET_EV_SEND:
      Context->ReplyOctets += AEvent->data.size;
      break;
    case TELNET_EV_TTYPE:
      if (AEvent->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(ATelnet, "dumb");
      break;
    default:
      break;
  }
}

[[gnu::noinline]] std::size_t RunLibtelnet(const TOctets& AStream, TDelivery& ADelivery) {
  TLibtelnetContext Context;
  telnet_t* Telnet = telnet_init(Policy, LibtelnetEvent, 0, &Context);
  for (std::size_t At = 0; At < AStream.size(); At += ChunkSize) {
    const std::size_t N = std::min(ChunkSize, AStream.size() - At);
    Context.Data.clear();
    telnet_recv(Telnet, reinterpret_cast<const char*>(AStream.data() + At), N);
    if (!Context.Data.empty()) ADelivery(Context.Data);
  }
  telnet_free(Telnet);
  return Context.ReplyOctets;
}

// ---- floor ----

[[gnu::noinline]] std::size_t RunFloor(const TOctets& AStream, TDelivery& ADelivery) {
  for (std::size_t At = 0; At < AStream.size(); At += ChunkSize) {
    const std::size_t N = std::min(ChunkSize, AStream.size() - At);
    ADelivery(Widened(AStream.data() + At, N));
  }
  return 0;
}

using TRun = std::size_t (*)(const TOctets&, TDelivery&);

double Seconds(TRun ARun, const TOctets& AStream) {
  TDelivery Delivery;
  const auto Start = std::chrono::steady_clock::now();
  ARun(AStream, Delivery);
  const auto End = std::chrono::steady_clock::now();
  if (Delivery.Count > AStream.size()) std::abort();  // keeps the result alive
  return std::chrono::duration<double>(End - Start).count();
}

int OnePass(int AArgc, char** AArgv) {
  if (AArgc != 5) return 2;
  const int Kind = std::atoi(AArgv[2]);
  const std::string Impl = AArgv[3];
  const std::size_t Size = static_cast<std::size_t>(std::atof(AArgv[4]) * 1048576);
  if (Kind < 0 || Kind >= stCount) return 2;
  const TOctets Stream = MakeStream(static_cast<TStream>(Kind), Size);
  const TRun Run = Impl == "ours" ? RunOurs : Impl == "libtelnet" ? RunLibtelnet : Impl == "floor" ? RunFloor : nullptr;
  if (!Run) return 2;
  TDelivery Delivery;
  CALLGRIND_TOGGLE_COLLECT;
  Run(Stream, Delivery);
  CALLGRIND_TOGGLE_COLLECT;
  std::printf("%s %s: %zu octets in, %zu characters out\n", StreamNames[Kind], Impl.c_str(), Stream.size(), Delivery.Count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--one") == 0) return OnePass(argc, argv);
  const double MiB = argc > 1 ? std::atof(argv[1]) : 64;
  const int Rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::size_t Size = static_cast<std::size_t>(MiB * 1048576);
  int Status = 0;

  std::printf("%zu octets per stream, %zu-octet chunks, %d interleaved rounds (best MiB/s, median ratio)\n\n", Size,
              ChunkSize, Rounds);
  std::printf("%-18s %10s %10s %8s %10s  %s\n", "stream", "ours", "libtelnet", "ratio", "floor", "texts");
  for (int Kind = 0; Kind < stCount; ++Kind) {
    const TOctets Stream = MakeStream(static_cast<TStream>(Kind), Size);

    const char* Texts = "not compared";
    if (Kind != stRandom) {
      // libtelnet discards data after an unasked compression request, which
      // random octets contain; elsewhere the texts must match exactly.
      TDelivery A, B;
      A.Keep = B.Keep = true;
      RunOurs(Stream, A);
      RunLibtelnet(Stream, B);
      Texts = A.All == B.All ? "equal" : "DIFFERENT";
      if (A.All != B.All) Status = 1;
    }

    std::vector<double> Ours, Theirs, Floor, Ratio;
    for (int R = 0; R < Rounds; ++R) {
      // Alternate who goes first so drift hits both alike.
      double O, L;
      if (R % 2 == 0) {
        O = Seconds(RunOurs, Stream);
        L = Seconds(RunLibtelnet, Stream);
      } else {
        L = Seconds(RunLibtelnet, Stream);
        O = Seconds(RunOurs, Stream);
      }
      Ours.push_back(O);
      Theirs.push_back(L);
      Ratio.push_back(L / O);
      Floor.push_back(Seconds(RunFloor, Stream));
    }
    std::sort(Ratio.begin(), Ratio.end());
    const double Mb = static_cast<double>(Size) / 1048576;
    std::printf("%-18s %10.0f %10.0f %7.2fx %10.0f  %s\n", StreamNames[Kind], Mb / *std::min_element(Ours.begin(), Ours.end()),
                Mb / *std::min_element(Theirs.begin(), Theirs.end()), Ratio[Ratio.size() / 2],
                Mb / *std::min_element(Floor.begin(), Floor.end()), Texts);
  }
  return Status;
}
