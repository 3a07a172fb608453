// The options dialog export; linked into the plug-ins that have one. The host
// draws the dialog from our text description and hands the entered values to
// PageSink; we keep them in the account file, in front of any further entries.
#include <functional>
#include <string>
#include <string_view>

#include "account_facts.h"
#include "account_list.h"
#include "dialog_reply.h"
#include "files.h"
#include "host.h"
#include "plugin.h"
#include "state.h"

namespace shell {

namespace {

std::string AccountPath() { return gModule.PluginDir + account_facts::AccountFileName(kPlugin.name); }

// One element of the description: "type=...|left=...|...|value=...".
// Controls without a name are labels.
void AddControl(std::string& d, const char* type, int left, int top, int width, int height,
                std::string_view name, std::string_view value) {
  d += "type=";
  d += type;
  d += "|left=" + std::to_string(left) + "|top=" + std::to_string(top) +
       "|width=" + std::to_string(width) + "|height=" + std::to_string(height);
  if (!name.empty()) {
    d += "|name=";
    d += name;
  }
  d += "|value=";
  d += value;
}

std::string WindowLine() {
  return "type=form|width=" + std::to_string(kPlugin.width) +
         "|height=" + std::to_string(kPlugin.height) + "|caption=" + kPlugin.caption;
}

// Every line, the last one too, ends with LF.
std::string LoginDialog(const utils::LoginPairs& pairs) {
  struct Row { int label_top, edit_top, pass_label_top, pass_top; };
  static constexpr Row kRows[3] = {{14, 10, 38, 35}, {68, 65, 94, 91}, {124, 121, 150, 147}};
  const std::string word = kPlugin.login_word;
  const int left = kPlugin.edit_left;
  std::string d = WindowLine() + "\n";
  for (size_t i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    AddControl(d, "label", 7, kRows[i].label_top, 35, 13, {}, word + " " + n);
    d += '\n';
    AddControl(d, "edit", left, kRows[i].edit_top, 150, 21, "Login" + n, pairs.login[i]);
    d += '\n';
    AddControl(d, "label", 7, kRows[i].pass_label_top, 55, 13, {}, "Password " + n);
    d += '\n';
    AddControl(d, "password", left, kRows[i].pass_top, 150, 21, "Pass" + n, pairs.password[i]);
    d += '\n';
  }
  AddControl(d, "label", 7, 174, 165, 13, {}, "* If you have only one login, fill only");
  d += '\n';
  AddControl(d, "label", 14, 189, 114, 13, {}, word + " 1 and Password 1");
  d += '\n';
  return d;
}

// Lines are separated by LF, with none after the last.
std::string GoldNumberDialog(const std::vector<std::string>& lines) {
  struct Row { int label_top, edit_top; };
  static constexpr Row kRows[3] = {{8, 4}, {31, 28}, {55, 52}};
  std::string d = WindowLine();
  for (size_t i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    d += '\n';
    AddControl(d, "label", 5, kRows[i].label_top, 94, 13, {}, "Number for GOLD " + n);
    d += '\n';
    AddControl(d, "edit", kPlugin.edit_left, kRows[i].edit_top, 150, 21, "Premium" + n, lines[i]);
  }
  return d;
}

// Shows the dialog and returns what the user confirmed; empty when cancelled.
std::string AskHost(const std::string& dialog) {
  gModule.PageBuffer.clear();  // a reply left from before must not count as this one's
  gModule.SimpleOptions(dialog.c_str(), PageSink);
  std::string reply;
  reply.swap(gModule.PageBuffer);
  return reply;
}

std::string CannotRead(const std::string& path) {
  return "File \"" + path + "\" cannot be read, so the accounts cannot be edited.";
}

// The file as it stands, for the dialog's first values. A missing file reads
// as no lines. A file that is there but cannot be read is reported: saving
// over it could lose entries we never saw.
bool ReadAccounts(const std::string& path, platform::TextFile& file) {
  if (platform::ReadTextFile(path, file) != platform::ReadStatus::Unreadable) return true;
  ShowMessage(CannotRead(path));
  return false;
}

// Puts the confirmed values into the file as it is now, under its lock, so
// that a rotation running meanwhile neither loses the save nor is lost.
void SaveAccounts(const std::string& path, const std::function<void(platform::TextFile&)>& apply) {
  bool unreadable = false;
  const platform::WriteResult result = platform::UpdateTextFile(
      path, platform::IfMissing::Create, [&](platform::ReadStatus read, platform::TextFile& file) {
        unreadable = read == platform::ReadStatus::Unreadable;
        if (unreadable) return false;
        apply(file);
        return true;
      });
  if (unreadable) return ShowMessage(CannotRead(path));
  if (result.status == platform::WriteStatus::Written) return;
  ShowMessage(utils::WriteFailure(path, result) + ". The accounts were not saved.");
}

void EditLogins() {
  const std::string path = AccountPath();
  platform::TextFile file;
  if (!ReadAccounts(path, file)) return;
  utils::LoginPairs pairs = utils::PairsFromLines(file.lines);
  const std::string reply = AskHost(LoginDialog(pairs));
  if (reply.empty()) return;
  utils::ReadLoginReply(reply, pairs);
  // The pairs go in front of whatever the file holds by now.
  SaveAccounts(path, [&](platform::TextFile& now) { utils::StoreLoginPairs(now.lines, pairs); });
}

void EditGoldNumbers() {
  const std::string path = AccountPath();
  platform::TextFile file;
  if (!ReadAccounts(path, file)) return;
  utils::PrepareGoldNumberLines(file.lines);
  const std::string reply = AskHost(GoldNumberDialog(file.lines));
  if (reply.empty()) return;
  const auto numbers = utils::ReadGoldNumberReply(reply);
  SaveAccounts(path, [&](platform::TextFile& now) {
    utils::PrepareGoldNumberLines(now.lines);
    utils::StoreGoldNumbers(now.lines, numbers);
  });
}

void RunOptions() {
  if (!gModule.SimpleOptions) {
    // sic: the host's users know this message word for word.
    ShowMessage("This feature work only into 1.3.4 final or better");
    return;
  }
  switch (kPlugin.options) {
    case OptionsFamily::Login: EditLogins(); break;
    case OptionsFamily::GoldNumbers: EditGoldNumbers(); break;
    case OptionsFamily::None: break;
  }
}

}  // namespace

}  // namespace shell

PLG_EXPORT void PLG_CALL PlgGetOptions() {
  try {
    shell::RunOptions();
  } catch (...) {
  }
}
