/*
 * Looks up an embedded page file by its request path with a linear scan, and picks a Content-Type
 * from the path's extension alone.
 */
#include "web_assets.h"

namespace plghost {

std::optional<WebAsset> FindWebAsset(std::string_view path) {
  if (path == "/") path = "/index.html";
  for (const WebAsset& asset : EmbeddedWebAssets())
    if (asset.path == path) return asset;
  return std::nullopt;
}

std::string_view WebContentType(std::string_view path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".svg")) return "image/svg+xml";
  // Any other extension, or none at all, is served as generic bytes.
  return "application/octet-stream";
}

}  // namespace plghost
