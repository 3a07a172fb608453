// The service's web page: its files, built into plghost, by their paths.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace plghost {

struct WebAsset {
  std::string_view path;  // "/index.html"
  std::string_view body;
};

// Every file of the page, as the build embedded them.
std::span<const WebAsset> EmbeddedWebAssets();

// The file a request's path names ("/" is "/index.html"), or nothing.
std::optional<WebAsset> FindWebAsset(std::string_view path);

// The Content-Type a file of the page is served with.
std::string_view WebContentType(std::string_view path);

}  // namespace plghost
