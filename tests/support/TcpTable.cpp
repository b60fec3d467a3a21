/*
 * Reads the kernel's socket table and writes an address and port in the same notation, so a test
 * can find an entry by comparing strings.
 */
#include "TcpTable.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace TestSupport {

std::vector<TTcpEntry> TcpTable() {
  std::vector<TTcpEntry> entries;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, state;
    TTcpEntry entry;
    // Reads just the first four columns; a line with fewer is skipped.
    if (!(fields >> slot >> entry.fLocal >> entry.fRemote >> state)) continue;
    entry.fState = static_cast<int>(std::stoul(state, nullptr, 16));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string TcpTableEnd(in_addr AAddress, std::uint16_t APort) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(AAddress.s_addr), APort);
  return text;
}

}  // namespace TestSupport
