// The steps every resolver's flow is made of, named, so that a resolver reads
// as its service's flow: take a page and end on its verdicts, post a form,
// send a secret only to the service, take the link beside a marker, reply.
// The resolvers reach the host and the module state only through these and
// the calls of host.h.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host.h"
#include "text.h"

namespace shell {

// A marker that settles a request, and what the host is told then.
struct Verdict {
  std::string_view marker;
  const char* outcome;
};

// Replies with the outcome of the first verdict whose marker the page holds;
// false, without a reply, when it holds none.
bool ReplyFirstVerdict(std::string_view page, std::span<const Verdict> verdicts);

enum class IfEmpty { Ends, GoesOn };

// What a resolver does with each page it receives: keeps it as dump number
// `dump` (debug mode only), then tells whether the request ends on it: when
// it is empty (without any reply, unless `if_empty` says the flow goes on),
// or when it holds a verdict's marker (the first one found is replied).
bool EndsOn(std::string_view page, int dump, std::span<const Verdict> verdicts,
            IfEmpty if_empty = IfEmpty::Ends);

// How a form goes to the host: "%simple%" in front asks for a plain form.
enum class PostAs { SimpleForm, AsIs };

// Posts the form's lines: logged first (debug mode, secrets masked), then
// `before_post` (host settings the post must follow, if any), then handed to
// the host. Returns the answer.
std::string PostForm(const std::string& url, std::string_view data, PostAs as,
                     void (*before_post)() = nullptr);

// A form of a page: where it posts to, completed against the link, and its
// name=value lines.
struct Form {
  std::string action, data;
};

// The form that the marker at `marker` belongs to (utils::ReadFormBefore).
Form FormBefore(std::string_view page, utils::Pos marker, std::string_view link);

// Whether a post carrying an account secret may go to `url`: its host is the
// link's own, one of the plug-in's registered host names, or a subdomain of
// these. A form on a page may name any address; when this one is foreign,
// replies with a message naming its host and returns false, and the caller
// posts nothing.
bool SecretMayGoTo(std::string_view url, std::string_view link);

// The address that starts at the last "http:" in front of position `marker`,
// or at the first one from it on, up to its closing quote, apostrophe, blank
// or ">" (utils::LinkAt); empty when there is none.
std::string_view LinkBefore(std::string_view page, utils::Pos marker);
std::string_view LinkFrom(std::string_view page, utils::Pos marker);

// link + "|" + digit; no reply at all for an empty link, which is no link.
void ReplyLink(std::string_view link, int digit);

bool InDebugMode();

// Whether the host offers what walking redirects by hand takes: GET, HEAD and
// the last answer's headers. Without them a skipped request would leave the
// headers of an earlier answer to be read as new.
bool CanWalkRedirects();

}  // namespace shell
