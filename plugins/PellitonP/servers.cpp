#include "servers.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "text.h"

namespace pelliton {

namespace {

using utils::Pos;

// Any server at or above this load is never chosen.
constexpr int64_t kNoChoice = 999;
// What an unreadable load counts as: a full server.
constexpr int64_t kUnreadableLoad = 100;
// Far beyond any percentage; keeps long digit runs from overflowing while
// they still read as "too loaded".
constexpr int64_t kLoadCeiling = 1'000'000'000;

// Leading blanks and one sign, then nothing but decimal digits.
int64_t ReadLoad(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return kUnreadableLoad;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return kUnreadableLoad;
    value = std::min(value * 10 + (text[i] - '0'), kLoadCeiling);
  }
  return negative ? -value : value;
}

// The figure of a server's entry: it ends one byte (the percent sign) before
// the "</red>" that closes it, and starts after the last ">" in front of it.
// Only its whole part counts.
std::string_view LoadFigure(std::string_view entry) {
  const utils::Cut red = utils::CutAt(entry, "</red>");
  if (!red.found || red.before.size() < 2) return {};
  const std::string_view figure = red.before.substr(0, red.before.size() - 1);  // the "%" goes
  const Pos tag_end = utils::BackPos(">", figure, std::numeric_limits<int32_t>::max());
  return utils::CutAt(utils::After(figure, tag_end, ">"), ".").before;
}

}  // namespace

std::string PickLeastLoadedLink(std::string_view page, ServerLog log) {
  int64_t best = kNoChoice;
  std::string chosen;
  for (int n = 1;; ++n) {
    // The dot keeps server 10 from being taken for server 1.
    const Pos at = utils::Find("http://dl" + std::to_string(n) + ".", page);
    if (at == 0) break;
    const std::string_view entry = utils::TailFrom(page, at);
    const utils::Cut address = utils::CutAt(entry, "\"");
    const std::string_view url = address.found ? address.before : std::string_view();
    const std::string_view load = LoadFigure(entry);
    if (log) {
      log("Found " + std::to_string(n) + " link <" + std::string(url) + "> (" + std::string(load) +
          "% load)");
    }
    if (const int64_t value = ReadLoad(load); value < best) {
      chosen = url;
      best = value;
    }
  }
  return chosen;
}

}  // namespace pelliton
