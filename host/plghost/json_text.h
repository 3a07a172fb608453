// JSON as plghost writes it everywhere (--json lines, the API, its events):
// one line, ASCII only (others as \u escapes), and bytes that are not UTF-8
// (a server's or a plug-in's) replaced instead of thrown on.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace plghost {

template <typename Json>
std::string JsonText(const Json& json) {
  return json.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace plghost
