/*
 * Reads or creates the service token. When the file must be made, LoadToken has LoadPrivateFile
 * write it from 32 random bytes, encoded by Base64Url, plus a newline. It then trims line endings
 * and accepts only kTokenLength characters of kAlphabet.
 */
#include "token.h"

#include "private_file.h"
#include "state.h"

namespace plghost {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

std::string DefaultTokenPath() { return XdgFile("XDG_STATE_HOME", ".local/state", "token"); }

std::string Base64Url(const std::string& bytes) {
  std::string text;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      text += kAlphabet[(bits >> count) & 63];
    }
  }
  // Leftover bits are padded with zeros into one more character: 32 bytes are 256 bits, which is
  // 42 full groups plus 4 bits, so 43 characters, the kTokenLength.
  if (count > 0) text += kAlphabet[(bits << (6 - count)) & 63];
  return text;
}

std::string LoadToken(const std::string& path, std::string& token) {
  if (path.empty()) return "no HOME, or not an absolute one: no place for the service's token";
  MakeFolders(path);
  std::string text;
  const std::string error = LoadPrivateFile(
      path, 256,
      []() -> std::optional<std::string> {
        const std::optional<std::string> bytes = RandomBytes(32);
        if (!bytes) return std::nullopt;
        return Base64Url(*bytes) + "\n";
      },
      text);
  if (!error.empty()) return error;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() != kTokenLength || text.find_first_not_of(kAlphabet) != std::string::npos)
    return path + " does not hold a token (remove it, and a new one is made)";
  token = text;
  return {};
}

}  // namespace plghost
