#include "Outlets.h"

#include <algorithm>

namespace PlugboardSession {

namespace {

// "1".."4" as one character.
bool OneDigit(std::string_view AText, int& AOutlet) {
  if (AText.size() != 1 || AText[0] < '1' || AText[0] > '0' + cOutlets) return false;
  AOutlet = AText[0] - '0';
  return true;
}

// Up to nine decimal digits naming an outlet ("3", "03").
bool Number(std::string_view AText, int& AOutlet) {
  if (AText.empty() || AText.size() > 9) return false;
  int value = 0;
  for (const char c : AText) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > cOutlets) return false;
  AOutlet = value;
  return true;
}

std::string_view Trimmed(std::string_view AText) {
  const auto first = AText.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return AText.substr(first, AText.find_last_not_of(" \t") - first + 1);
}

class TOutletList {
 public:
  // A repeat is dropped: each outlet is one line on the switch.
  void Add(int AFirst, int ALast) {
    for (int outlet = AFirst; outlet <= ALast; ++outlet) {
      if (std::find(fOutlets.begin(), fOutlets.end(), outlet) == fOutlets.end()) fOutlets.push_back(outlet);
    }
  }
  std::vector<int> fOutlets;
};

// The items of a comma list, each handed to AItem; false when one is refused.
template <typename TItem>
bool EachItem(std::string_view AList, TItem AItem) {
  for (std::size_t start = 0;;) {
    const std::size_t comma = std::min(AList.find(',', start), AList.size());
    if (!AItem(AList.substr(start, comma - start))) return false;
    if (comma == AList.size()) return true;
    start = comma + 1;
  }
}

// powerman's host-list notation: "[" items "]", each "N" or "N-M".
bool PowermanRange(std::string_view AText, TOutletList& AList) {
  if (AText.size() < 3 || AText.front() != '[' || AText.back() != ']') return false;
  return EachItem(AText.substr(1, AText.size() - 2), [&](std::string_view AItem) {
    int first = 0;
    int last = 0;
    if (OneDigit(AItem, first)) {
      AList.Add(first, first);
      return true;
    }
    if (AItem.size() != 3 || AItem[1] != '-' || !OneDigit(AItem.substr(0, 1), first) ||
        !OneDigit(AItem.substr(2), last) || first > last) {
      return false;
    }
    AList.Add(first, last);
    return true;
  });
}

bool CommaList(std::string_view AText, TOutletList& AList) {
  int items = 0;
  return EachItem(AText, [&](std::string_view AItem) {
    // A list as long as 1,1,1,... would be a line per item on the switch.
    int outlet = 0;
    if (++items > cOutlets || !Number(Trimmed(AItem), outlet)) return false;
    AList.Add(outlet, outlet);
    return true;
  });
}

}  // namespace

bool ParseOutlets(std::string_view AText, TOutletSyntax ASyntax, std::vector<int>& AOutlets) {
  TOutletList list;
  int outlet = 0;
  bool good = false;
  switch (ASyntax) {
    case TOutletSyntax::osCommaList:
      good = CommaList(AText, list);
      break;
    case TOutletSyntax::osPowerman:
      if (PowermanRange(AText, list)) {
        good = true;
        break;
      }
      [[fallthrough]];
    case TOutletSyntax::osOneOrAll:
      if (AText == "all") {
        list.Add(1, cOutlets);
        good = true;
        break;
      }
      [[fallthrough]];
    case TOutletSyntax::osOne:
      good = OneDigit(AText, outlet);
      if (good) list.Add(outlet, outlet);
      break;
  }
  if (good) AOutlets = std::move(list.fOutlets);
  return good;
}

}  // namespace PlugboardSession
