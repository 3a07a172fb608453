// Any bytes as an account file read by plghost: the entries keep the
// plug-ins' numbering (no line past 9999, none blank), and what may be shown
// of each never holds more of its secret than each plug-in's rule allows.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "accounts.h"
#include "text.h"

namespace {

// Aborting turns any broken property into a crash that the fuzzer reports.
void Check(bool ok) {
  if (!ok) abort();
}

// The directory is made once per process, in /dev/shm when that is a directory and otherwise in
// /tmp; mkdtemp keeps parallel runs from sharing a file.
const std::string& Path() {
  static const std::string path = [] {
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/entries_fuzz.XXXXXX";
    if (!mkdtemp(tmpl.data())) abort();
    return tmpl + "/L.txt";
  }();
  return path;
}

// "***" passes for either rule. For a login, a text without a colon must be fully hidden. For a
// number, only digits may show, in place, and as a tail. At most four may show, and no more than a
// quarter of the length: a 10-byte number may show at most 2 digits.
void CheckMask(std::string_view text, plghost::EntryRule rule, const std::string& shown) {
  if (shown == "***") return;
  if (rule == plghost::EntryRule::LoginPassword) {
    const size_t colon = text.find(':');
    Check(colon != std::string_view::npos && shown == std::string(text.substr(0, colon)) + ":***");
    return;
  }
  const std::string_view number = utils::TrimControls(text);
  Check(shown.size() == number.size());
  size_t visible = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '*') continue;
    ++visible;
    Check(shown[i] == number[i] && shown[i] >= '0' && shown[i] <= '9');
    // No star may follow any visible digit.
    Check(shown.find('*', i) == std::string::npos);  // only a tail is shown
  }
  Check(visible <= 4 && visible * 4 <= number.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto rule : {plghost::EntryRule::LoginPassword, plghost::EntryRule::GoldNumber})
    CheckMask(text, rule, plghost::MaskedEntry(text, rule));
  FILE* file = std::fopen(Path().c_str(), "wb");
  if (!file) abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  for (const auto rule : {plghost::EntryRule::LoginPassword, plghost::EntryRule::GoldNumber}) {
    const plghost::AccountList list = plghost::ReadAccounts(Path(), rule);
    // Starting at 0 forces the first line to be at least 1, and the strict order forbids
    // duplicates.
    long last = 0;
    for (const plghost::AccountEntry& e : list.entries) {
      Check(e.line > last && e.line <= plghost::kLastEntryLine);
      last = e.line;
      Check(!utils::TrimControls(e.text).empty());
      // The reader masks each entry exactly as MaskedEntry does on the raw text.
      Check(e.shown == plghost::MaskedEntry(e.text, rule));
      CheckMask(e.text, rule, e.shown);
    }
    const plghost::AccountEntry* next = plghost::OwnPick(list);
    // OwnPick gives null exactly when there are no entries.
    Check((next == nullptr) == list.entries.empty());
  }
  return 0;
}
