// Arbitrary pages through the server choice: it must stop at the first
// missing server number, report each server it read exactly once and in
// order, choose only an address it reported, and choose the same with and
// without a listener.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "servers.h"
#include "text.h"

namespace {

std::vector<std::string> gLines;

void Collect(const std::string& line) { gLines.push_back(line); }

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  gLines.clear();
  const std::string chosen = pelliton::PickLeastLoadedLink(page, &Collect);
  Require(pelliton::PickLeastLoadedLink(page, nullptr) == chosen);

  size_t servers = 0;
  while (utils::Contains(page, "http://dl" + std::to_string(servers + 1) + ".")) ++servers;
  Require(gLines.size() == servers);

  bool reported = chosen.empty();
  for (size_t n = 1; n <= gLines.size(); ++n) {
    const std::string& line = gLines[n - 1];
    const std::string head = "Found " + std::to_string(n) + " link <";
    Require(line.starts_with(head) && line.ends_with("% load)"));
    if (!chosen.empty() && line.compare(head.size(), chosen.size() + 3, chosen + "> (") == 0)
      reported = true;
  }
  Require(reported);
  if (!chosen.empty()) {
    Require(chosen.starts_with("http://dl"));
    Require(chosen.find('"') == std::string::npos);
    Require(utils::Contains(page, chosen));
  }
  return 0;
}
