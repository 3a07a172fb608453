/*
 * Reads a plug-in's account file into numbered entries, masks each for display, and works out
 * which entry the plug-in takes next. ListOf is the one place lines become an AccountList.
 * ReadAccounts feeds it a file read outright, while MovePast feeds it the lines handed to its
 * UpdateTextFile callback, so that choice is made on the contents seen under the lock. NextEntry
 * serves both showing and moving, and OwnPick is NextEntry with nothing skipped. Classify and the
 * two message helpers match plug-in texts by the account path they name.
 */
#include "accounts.h"

#include "account_facts.h"
#include "account_list.h"
#include "text.h"

#include <algorithm>

namespace plghost {

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The lines as the plug-ins number them, with the counter line at 0.
AccountList ListOf(platform::ReadStatus status, const std::vector<std::string>& lines, EntryRule rule) {
  AccountList list;
  list.status = status;
  if (status != platform::ReadStatus::Ok || lines.empty()) return list;
  const bool has_counter = utils::IsCounterLine(lines[0]);
  if (has_counter) list.counter = utils::CounterValue(lines[0]);
  for (size_t i = has_counter ? 1 : 0; i < lines.size(); ++i) {
    const long line = static_cast<long>(i + (has_counter ? 0 : 1));
    if (line > kLastEntryLine) break;
    // Blank lines are left out but still counted, so later entries keep the plug-in's numbering.
    if (!utils::IsBlankEntry(lines[i]))
      list.entries.push_back({line, static_cast<long>(i + 1), lines[i], MaskedEntry(lines[i], rule)});
  }
  return list;
}

}  // namespace

EntryRule EntryRuleOf(const std::string& plugin_name) {
  return plugin_name == "BrondelP" || plugin_name == "MarzetP" ? EntryRule::GoldNumber : EntryRule::LoginPassword;
}

std::string MaskedEntry(std::string_view text, EntryRule rule) {
  if (rule == EntryRule::LoginPassword) {
    const size_t colon = text.find(':');
    return colon == std::string_view::npos ? "***" : std::string(text.substr(0, colon)) + ":***";
  }
  // The plug-ins send the number trimmed of blanks and control bytes.
  const std::string_view number = utils::TrimControls(text);
  if (!AllDigits(number)) return "***";
  // Digits shown are min(4, size / 4) of the trimmed number: 16 digits show 4, 5 show 1, and 3
  // show none, becoming "***".
  const size_t shown = std::min<size_t>(4, number.size() / 4);
  return std::string(number.size() - shown, '*') + std::string(number.substr(number.size() - shown));
}

AccountList ReadAccounts(const std::string& path, EntryRule rule) {
  platform::TextFile file;
  const platform::ReadStatus status = platform::ReadTextFile(path, file);
  return ListOf(status, file.lines, rule);
}

const AccountEntry* NextEntry(const AccountList& list, const Skip& skip) {
  if (list.entries.empty()) return nullptr;
  // The plug-in starts after the counter's line; past the last, at the first.
  const auto after = std::find_if(list.entries.begin(), list.entries.end(),
                                  [&](const AccountEntry& e) { return e.line > list.counter; });
  const size_t start = static_cast<size_t>(after - list.entries.begin()) % list.entries.size();
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const AccountEntry& entry = list.entries[(start + i) % list.entries.size()];
    if (!skip(entry)) return &entry;
  }
  return nullptr;
}

const AccountEntry* OwnPick(const AccountList& list) {
  return NextEntry(list, [](const AccountEntry&) { return false; });
}

platform::WriteResult MovePast(const std::string& path, EntryRule rule, const Skip& skip, long& next) {
  next = 0;
  return platform::UpdateTextFile(path, platform::IfMissing::Skip,
                                  [&](platform::ReadStatus status, platform::TextFile& file) {
                                    const AccountList list = ListOf(status, file.lines, rule);
                                    const AccountEntry* entry = NextEntry(list, skip);
                                    if (!entry) return false;
                                    next = entry->line;
                                    // Both pointers point into the same freshly built list, so
                                    // equality means the plug-in already takes this entry and
                                    // nothing needs writing.
                                    if (entry == OwnPick(list)) return false;
                                    // The plug-in takes the first entry after the counter's line.
                                    if (!utils::IsCounterLine(file.lines[0])) file.lines.insert(file.lines.begin(), "");
                                    file.lines[0] = std::to_string(entry->line - 1);
                                    return true;
                                  });
}

VerdictAbout Classify(const Outcome& outcome, const std::string& account_path) {
  // The checks run in order, so an exact account verdict wins over a text that merely starts with
  // the file's name.
  if (outcome.verdict != Verdict::Message) return VerdictAbout::Other;
  const std::string& text = outcome.text;
  for (std::string_view v : account_facts::kEntryVerdicts)
    if (text == v) return VerdictAbout::Account;
  // The plug-in has moved its counter past an entry without ":".
  if (text == utils::BadFormatMessage(account_path)) return VerdictAbout::Account;
  if (text.starts_with("File \"" + account_path + "\" ")) return VerdictAbout::AccountFile;
  return VerdictAbout::Other;
}

bool IsMissingAccountFile(const std::string& text, const std::string& account_path) {
  return text.starts_with("File \"" + account_path + "\" not found!");
}

std::string NoAccountFileAdvice(const std::string& plugin, const std::string& account_path, bool dialog) {
  const std::string missing = "File \"" + account_path + "\" not found! ";
  if (dialog) return missing + "Enter its accounts with: plghost options " + plugin;
  return missing + "Write its accounts into it by hand, one \"login:password\" a line";
}

}  // namespace plghost
