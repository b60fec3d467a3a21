#pragma once
// A password kept in a file: its first line. The tools read it there so that
// it never is an argument, which the process list shows.

#include <cstddef>
#include <string>

namespace PlugboardCli {

/// The longest first line a password file may have: a longer one is refused, never cut.
inline constexpr std::size_t cMaxPasswordLine = 4096;

/// The first line of APath, its line end (LF or CR LF) removed; false with an
/// error text naming the file, also for a first line longer than
/// cMaxPasswordLine octets. Reads no more than that line needs.
bool ReadPasswordFile(const std::string& APath, std::string& APassword, std::string& AError);

}  // namespace PlugboardCli
