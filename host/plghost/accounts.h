// plghost's view of a plug-in's account file: its entries as they may be
// shown, which entry the plug-in takes next, which verdicts are about the
// account, and moving the plug-in past entries that must not be tried. The
// file is rewritten only through platform::UpdateTextFile, under the same
// lock and atomic replace as the plug-ins' own rotation.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "account_list.h"
#include "files.h"
#include "protocol.h"

namespace plghost {

// How a plug-in reads an entry line: "login:password", or the whole line a
// GOLD number (BrondelP, MarzetP), which is a secret of its own.
enum class EntryRule { LoginPassword, GoldNumber };
EntryRule EntryRuleOf(const std::string& plugin_name);

// The entry as it may be shown: "demo:***" (login rule), the number with
// all but its last digits masked, at most four and never more than a
// quarter of them ("************4444", "****5"), else "***".
std::string MaskedEntry(std::string_view text, EntryRule rule);

// The counter line has room for four digits: the plug-ins never take an
// entry past this line, and wrap to the first after it.
inline constexpr long kLastEntryLine = utils::kLastCountedLine;

// One entry line. `line` counts as the plug-ins count: the counter line is
// line 0, so the first entry is line 1 (also before the file has a counter
// line, which the plug-in's first request inserts).
struct AccountEntry {
  long line = 0;
  // Its line in the file as an editor counts them: the counter line, when
  // there is one, is line 1. What people are shown and name.
  long file_line = 0;
  // The whole line: a secret, never shown or kept (the state file keeps a
  // keyed hash of it).
  std::string text;
  // The entry as it may be shown (MaskedEntry).
  std::string shown;
};

struct AccountList {
  platform::ReadStatus status = platform::ReadStatus::Missing;
  long counter = 0;  // the entry line used last (0: none yet, or not a number)
  std::vector<AccountEntry> entries;  // the lines that are not blank, up to kLastEntryLine
};

AccountList ReadAccounts(const std::string& path, EntryRule rule);

// An entry that must not be taken now (refused during this run, or cooling down).
using Skip = std::function<bool(const AccountEntry&)>;

// The entry the plug-in takes at its next request when plghost moves it
// past the skipped ones: the first entry after the counter (wrapping past
// the last to the first) not skipped. Null when every entry is skipped.
const AccountEntry* NextEntry(const AccountList& list, const Skip& skip);

// The entry the plug-in takes at its next request by itself (nothing skipped).
const AccountEntry* OwnPick(const AccountList& list);

// Rewrites the counter line, under the account file's lock, so that the
// plug-in's next request takes the entry NextEntry names then (read anew
// under the lock). Nothing is written when that is the plug-in's own next
// pick. Returns how the write ended, with `next` set to the entry's line
// (0: every entry is skipped).
platform::WriteResult MovePast(const std::string& path, EntryRule rule, const Skip& skip, long& next);

// What a verdict is about, for failover.
enum class VerdictAbout {
  Account,      // this entry: refused, spent, expired, limited, or not "login:pass": the next may do
  AccountFile,  // the file as a whole (missing, empty, unreadable, locked, read-only): no entry helps
  Other,        // the file on the service, the page, the transfer, or a direct link
};

// The plug-ins' verdict texts that are about the account are
// account_facts::kEntryVerdicts, which the plug-ins' own tables use too.
// `account_path`: the plug-in's account file, whose messages name it.
VerdictAbout Classify(const Outcome& outcome, const std::string& account_path);

// Whether a plug-in's text says that its account file is missing.
bool IsMissingAccountFile(const std::string& text, const std::string& account_path);
// That verdict in plghost's words: the plug-ins' own hint names the
// download manager's menu. `dialog`: the plug-in has an options dialog.
std::string NoAccountFileAdvice(const std::string& plugin, const std::string& account_path, bool dialog);

}  // namespace plghost
