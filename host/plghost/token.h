// The download service's token: what a client of `plghost serve` proves
// it knows. Made at the first start, kept in the state folder in a file of
// the user's alone, printed by `plghost token`, never logged.
#pragma once

#include <string>

namespace plghost {

// $XDG_STATE_HOME/plghost/token, or ~/.local/state/plghost/token.
std::string DefaultTokenPath();

// 32 random bytes as URL-safe base64 without padding: 43 characters.
inline constexpr size_t kTokenLength = 43;

// Reads the token at `path`, or makes it there. Returns an error text, or "".
std::string LoadToken(const std::string& path, std::string& token);

// The bytes as URL-safe base64 without padding.
std::string Base64Url(const std::string& bytes);

}  // namespace plghost
