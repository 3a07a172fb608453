// The options dialog's reply reader and account-line rewriting, fed with
// arbitrary account files and replies. Input: one byte choosing the dialog
// family (low bit), then the file's text, a NUL, and the reply (up to the
// next NUL: the host hands it over as a zero-terminated text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_reply.h"
#include "text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The file's lines as the reader sees them: broken at CR and LF alike.
std::vector<std::string> LinesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
    if (i < text.size() || start < text.size()) lines.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  return lines;
}

bool Blank(std::string_view s) { return utils::TrimControls(s).empty(); }

void Logins(const std::vector<std::string>& file, std::string_view reply) {
  utils::LoginPairs pairs = utils::PairsFromLines(file);
  for (size_t i = 0; i < 3; ++i) Check(pairs.login[i].find(':') == std::string::npos);

  const utils::LoginPairs shown = pairs;
  utils::ReadLoginReply(reply, pairs);
  if (reply.find('\n') == std::string_view::npos) Check(pairs == shown);

  // The dialog's own field names carry every value back unchanged.
  std::string echo;
  for (size_t i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    echo += "Login" + n + "=" + pairs.login[i] + "\nPass" + n + "=" + pairs.password[i] + "\n";
  }
  utils::LoginPairs read_back;
  utils::ReadLoginReply(echo, read_back);
  Check(read_back == pairs);

  // Pairs long enough to be entries first, then the file's entries beyond the
  // third, in order; nothing shorter than an entry survives.
  std::vector<std::string> kept;
  for (const auto& line : file)
    if (line.size() >= 5) kept.push_back(line);
  std::vector<std::string> expected;
  for (size_t i = 0; i < 3; ++i) {
    const std::string entry = pairs.login[i] + ":" + pairs.password[i];
    if (entry.size() >= 5) expected.push_back(entry);
  }
  for (size_t i = 3; i < kept.size(); ++i) expected.push_back(kept[i]);
  std::vector<std::string> lines = file;
  utils::StoreLoginPairs(lines, pairs);
  Check(lines == expected);
}

void Numbers(const std::vector<std::string>& file, std::string_view reply) {
  std::vector<std::string> lines = file;
  utils::PrepareGoldNumberLines(lines);
  Check(lines.size() >= 3);
  for (size_t i = 0; i < lines.size(); ++i)
    Check(utils::TrimControls(lines[i]).size() >= 3 || (i < 3 && lines[i].empty()));

  const utils::GoldNumbers numbers = utils::ReadGoldNumberReply(reply);
  for (const auto& n : numbers) Check(n.find('\n') == std::string::npos);

  const std::string echo =
      "Premium1=" + numbers[0] + "\nPremium2=" + numbers[1] + "\nPremium3=" + numbers[2];
  Check(utils::ReadGoldNumberReply(echo) == numbers);

  // The non-blank numbers in order, then the lines beyond the third as they were.
  std::vector<std::string> expected;
  for (const auto& n : numbers)
    if (!Blank(n)) expected.push_back(n);
  expected.insert(expected.end(), lines.begin() + 3, lines.end());
  utils::StoreGoldNumbers(lines, numbers);
  Check(lines == expected);
  for (const auto& line : lines) Check(!Blank(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool login_family = (data[0] & 1) == 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nul = rest.find('\0');
  const std::string_view file_text = rest.substr(0, nul);
  std::string_view reply = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  reply = reply.substr(0, reply.find('\0'));

  const std::vector<std::string> file = LinesOf(file_text);
  if (login_family)
    Logins(file, reply);
  else
    Numbers(file, reply);
  return 0;
}
