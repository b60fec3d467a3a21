#pragma once
// The switch's outlets as values, and the ways the tools write a set of them.

#include <string_view>
#include <vector>

namespace PlugboardSession {

/// Outlets 1 to cOutlets.
inline constexpr int cOutlets = 4;

/// How a tool writes the outlets it means. Each answers the outlets in the
/// order given, each once.
enum class TOutletSyntax {
  osOne,        // "1".."4": one outlet (powerman's status N)
  osOneOrAll,   // osOne, or "all" for every outlet in order (plugboard-ctl's actions)
  osPowerman,   // osOneOrAll, or powerman's range: "[1-3]", "[2,4]", "[1,3-4]"
  osCommaList,  // "2", "1,3", " 3 , 1": numbers, blanks around each, at most cOutlets of them (fence_plugboard's plug)
};

/// The outlets AText names in ASyntax; false (AOutlets untouched) for anything else.
bool ParseOutlets(std::string_view AText, TOutletSyntax ASyntax, std::vector<int>& AOutlets);

}  // namespace PlugboardSession
