// The host's reading of what the plug-ins hand it: post data, registration
// strings, links, outcomes and dialog descriptions. Pure functions, no I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exit_codes.h"

namespace plghost {

// Post data as the plug-ins write it (name=value lines joined by LF) made
// into an application/x-www-form-urlencoded body. With the leading marker
// "%simple%" the marker is dropped and each name and each value is
// URL-encoded on its own; without it the lines are joined by "&" as they
// stand. Empty lines are dropped in both forms.
std::string EncodePostData(std::string_view data);

// The text with ASCII capitals made small; every other byte kept, so
// names compare without regard to case whatever code page the rest is in.
std::string AsciiLower(std::string_view text);

// RFC 3986 unreserved bytes kept, blank as "+", everything else as %XX.
std::string FormEncode(std::string_view text);

// A link as libcurl's URL parser reads it. A link that names no scheme at
// its start is taken as an http:// one ("dravik.ru/f?back=http://x/" is a
// link to dravik.ru).
struct LinkParts {
  std::string url;   // the link as given, with "http://" in front when it named no scheme
  std::string host;  // lower case, without user part, port or IPv6 brackets
  std::string path;  // from the "/" after the host, without query or fragment
};
// The parts of an http or https link, or nothing with `error` set.
std::optional<LinkParts> ParseLink(std::string_view link, std::string* error = nullptr);

// The host names of a registration string: the text before the last "|",
// cut at LF, lower-cased, empty names dropped.
std::vector<std::string> RegisteredNames(std::string_view registration);

// A registered name ("host" or "host/path") serves the link when the hosts
// are equal, a leading "www." aside, and, for a name with a path, the link's
// path starts with it.
bool Serves(std::string_view name, const LinkParts& link);

// What a plug-in's answer to one link means to the user.
enum class Verdict { Link, NotFound, Deleted, Message, NoAnswer, TransferFailed };

struct Outcome {
  Verdict verdict = Verdict::NoAnswer;
  std::string text;  // the direct link, the message, or the transfer error
  int digit = -1;    // the plug-in's digit after "|", for a link
};

// Reads the reply handed to HostReply (none: `replied` false). A failed
// transfer of the request turns a missing or empty link into TransferFailed.
Outcome ReadOutcome(bool replied, std::string_view reply, std::string_view transfer_error);

// Exit status of one outcome: 0 link, 2 not found or deleted, 3 message,
// 4 no answer, 5 transfer failed.
Exit ExitCodeOf(Verdict verdict);

// What one link came to: a plug-in's verdict, or what plghost decided
// before or after asking (no plug-in serves it, its download was skipped).
enum class LinkResult { Direct, NotFound, Deleted, Message, NoAnswer, TransferFailed, NoPlugin, Skipped, Kept };

LinkResult ResultOf(Verdict verdict);

// The result's name for scripts (--json, the state file, the accounts
// view): "direct", "not found", "deleted", "message", "no answer",
// "transfer failed", "no plug-in", "skipped", "kept" (a download's file
// was there already and stays).
const char* ResultText(LinkResult result);

// One line for the user, with `text` the direct link, the message, the
// transfer's error or why no plug-in serves the link: "not found",
// "deleted", the message (its lines joined by blanks, made visible), "no
// answer", "transfer failed: ...".
std::string Describe(LinkResult result, std::string_view text);
inline std::string Describe(const Outcome& outcome) { return Describe(ResultOf(outcome.verdict), outcome.text); }

// One element of a dialog description.
struct DialogItem {
  std::string type;   // "form", "label", "edit", "password", ...
  std::string name;   // edit and password controls
  std::string value;  // shown text or initial value
  std::string caption;  // the form line
};

// A dialog description: LF-separated lines of "|"-separated key=value
// fields. "value" is the last key of a line, so everything after "value="
// belongs to it, "|" included.
std::vector<DialogItem> ParseDialog(std::string_view description);

// The reply the plug-ins read: "name=value" + LF for each named control.
std::string ComposeDialogReply(const std::vector<DialogItem>& items);

}  // namespace plghost
