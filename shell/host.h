// The shell's calls into the host, for the frame, the dialog and the
// resolvers. None of them calls a service the host left null: a transfer
// without its service returns the empty text, any other call is skipped.
#pragma once

#include <string>
#include <string_view>

#include "plugin_api.h"

namespace shell {

// The sink handed to every service that answers with a text.
void PLG_CALL PageSink(const char* text);

void Log(const std::string& text);
void ShowMessage(const std::string& text);
void Reply(const std::string& outcome);
void SetRelocationMode(int follow);
void WaitSeconds(int seconds);
void SetHostCookie(const std::string& cookie, int flag);

// Page transfer: each empties PageBuffer, calls the host and returns what the
// sink received last (empty when it was never called).
std::string FetchPage(const std::string& url);
std::string PostPage(const std::string& url, const std::string& data);
std::string FetchHead(const std::string& url);

// Redirect address of the host's last response. Always logs the header block
// as "Headers: " + block, with secret header values masked.
std::string FetchRedirectTarget();

// Request frame aids. In debug mode only: the post log line, with the value
// masked of every line that holds "pass=" or "password=" in any case (a field
// named *pass or *password, or one whose value took a secret), and the page
// dump PluginDir + name + n + ".html".
void LogPost(const std::string& url, std::string_view data);
void DumpPage(int n, std::string_view page);

}  // namespace shell
