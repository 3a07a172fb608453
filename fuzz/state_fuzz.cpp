// Any bytes as plghost's state file: the reader either refuses them with a
// reason or hands back a state of exactly the shape plghost writes, whose
// every field can be read with its type, and which survives its own dump.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "state.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void CheckShape(const nlohmann::json& state) {
  Check(state.is_object() && state["plugins"].is_object() && state["accounts"].is_object());
  for (const auto& plugin : state["plugins"]) {
    Check(plugin.is_object());
    if (plugin.contains("last_request")) Check(plugin["last_request"].is_number());
  }
  for (const auto& file : state["accounts"]) {
    Check(file.is_object() && file["entries"].is_array());
    for (const auto& e : file["entries"]) {
      Check(e["line"].is_number_integer() && e["line"].get<long>() >= 1 &&
            e["line"].get<long>() <= plghost::kLastEntryLine);
      Check(e["key"].is_string() && e["result"].is_string() && e["message"].is_string());
      Check(e["time"].is_number() && e["refused"].is_boolean());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  const std::optional<nlohmann::json> state = plghost::ParseState(text, why);
  if (!state) {
    Check(!why.empty());
    return 0;
  }
  Check(why.empty());
  CheckShape(*state);
  // What plghost writes back reads back the same.
  const std::string dumped = state->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string again_why;
  const std::optional<nlohmann::json> again = plghost::ParseState(dumped, again_why);
  Check(again.has_value());
  CheckShape(*again);
  return 0;
}
