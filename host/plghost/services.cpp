#include "services.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "accounts.h"
#include "dialog.h"
#include "service_list.h"
#include "disk.h"
#include "interrupt.h"
#include "output.h"
#include "plugin.h"
#include "protocol.h"
#include "stats.h"

namespace plghost {

namespace {

// The context the services work in; see services.h for why there is one.
RunContext* g_run = nullptr;

Plugin* Current() { return g_run ? g_run->calling : nullptr; }
Session* CurrentSession() { return Current() ? Current()->session.get() : nullptr; }

// A service as the plug-ins get it: the host's own code, timed apart from
// the plug-in that calls it.
template <auto Fn>
struct HostSide;
template <class R, class... Args, R(PLG_CALL* Fn)(Args...)>
struct HostSide<Fn> {
  static R PLG_CALL Call(Args... args) {
    stats::Side host_code(false);
    return Fn(args...);
  }
};

std::string Text(const char* text) { return text ? text : ""; }

std::string Prefix() { return Current() ? "[" + Current()->name + "] " : "[plghost] "; }

bool Logging() { return g_run && (g_run->options.verbose || g_run->options.debug); }

// One line on stderr in the plug-in's name, made visible.
void Say(const std::string& line) { ErrorLine(Visible(Prefix() + line)); }

void Note(const std::string& line) {
  if (Logging()) Say(line);
}

void Deliver(PageSinkFn sink, const std::string& text) {
  if (!sink) return;
  stats::Side plugin_code(true);
  sink(text.c_str());
}

// A page transfer, tried again while it fails in transit (--retry).
template <class Fn>
void Transfer(const char* method, const char* url, PageSinkFn sink, Fn run) {
  std::string body;
  try {
    Session* session = CurrentSession();
    if (session) {
      const Retry& retry = g_run->options.retry;
      const std::string what = std::string(method) + " " + Text(url);
      for (int attempt = 1;; ++attempt) {
        TransferResult result = run(*session);
        const std::string failure = result.ok() ? "answered " + std::to_string(result.status) : result.error;
        if (const std::optional<RetryStep> again = retry.After(attempt, result.transient)) {
          Say(what + " " + failure + "; " + again->note);
          std::this_thread::sleep_for(std::chrono::duration<double>(again->delay));
          continue;
        }
        if (result.ok()) {
          Note(what + " -> " + std::to_string(result.status));
          body.swap(result.body);
        } else {
          Note(what + " failed: " + result.error);
          if (g_run->request.transfer_error.empty()) g_run->request.transfer_error = result.error;
        }
        break;
      }
    }
  } catch (...) {
    body.clear();
  }
  Deliver(sink, body);
}

void PLG_CALL HostGet(const char* url, PageSinkFn sink) {
  Transfer("GET", url, sink, [&](Session& s) { return s.Get(Text(url)); });
}

void PLG_CALL HostPost(const char* url, const char* data, PageSinkFn sink) {
  Transfer("POST", url, sink, [&](Session& s) { return s.Post(Text(url), EncodePostData(Text(data))); });
}

void PLG_CALL HTTPHead(const char* url, PageSinkFn sink) {
  Transfer("HEAD", url, sink, [&](Session& s) { return s.Head(Text(url)); });
}

void PLG_CALL GetHeaders(PageSinkFn sink) {
  try {
    Deliver(sink, CurrentSession() ? CurrentSession()->LastHeaders() : "");
  } catch (...) {
  }
}

void PLG_CALL HostLog(const char* text) {
  try {
    Note(Text(text));
  } catch (...) {
  }
}

void PLG_CALL HostSaveFile(const char* path, const char* text) {
  try {
    const std::string error = SaveDump(Text(path), Text(text));
    if (!error.empty()) Say(error);
    else Note("saved " + Text(path));
  } catch (...) {
  }
}

void PLG_CALL HostReply(const char* text) {
  try {
    Plugin* plugin = Current();
    if (!plugin) return;
    if (g_run->binding) {
      plugin->registration = Text(text);
    } else if (!g_run->request.replied) {
      g_run->request.replied = true;
      g_run->request.reply = Text(text);
    } else {
      Note("a second reply ignored: " + Text(text));
    }
  } catch (...) {
  }
}

void PLG_CALL ShowMsg(const char* text, int32_t) {
  try {
    if (!g_run) return;
    if (g_run->message_capture) {
      *g_run->message_capture = Text(text);
      return;
    }
    // While the options are saved, a message box is the plug-in's only way
    // to say that it could not save them.
    if (g_run->dialog && g_run->dialog->confirmed) ++g_run->dialog->messages;
    // A missing account file is the link's verdict too, said there in
    // plghost's words (NoAccountFileAdvice): not twice.
    if (!g_run->dialog && Current() && IsMissingAccountFile(Text(text), Current()->AccountFile())) return;
    // A message box on the terminal: the plug-in's name, then the text on one line.
    ErrorLine(Visible(Prefix()) + OneLine(Text(text)));
  } catch (...) {
  }
}

void PLG_CALL SimpleOptions(const char* description, PageSinkFn sink) {
  try {
    DialogContext* dialog = g_run ? g_run->dialog : nullptr;
    if (!dialog) return;  // only the options command draws dialogs
    dialog->shown = true;
    const std::optional<std::string> reply = RunDialog(Text(description), *dialog->in, *dialog->out, dialog->tty);
    if (!reply) return;
    dialog->confirmed = true;
    Deliver(sink, *reply);
  } catch (...) {
  }
}

void PLG_CALL RelocationMode(int32_t follow) {
  if (CurrentSession()) CurrentSession()->SetFollowRedirects(follow != 0);
  try {
    Note(std::string("redirects ") + (follow ? "followed" : "not followed"));
  } catch (...) {
  }
}

void PLG_CALL WaitTime(int32_t seconds) {
  try {
    if (seconds <= 0 || !g_run) return;
    if (g_run->options.no_wait) {
      Note("wait of " + std::to_string(seconds) + " s skipped");
      return;
    }
    const int total = std::min<int32_t>(seconds, 600);  // a service asking for more gets ten minutes
    const bool tty = isatty(STDERR_FILENO) != 0;
    const std::string prefix = Visible(Prefix());
    // An interrupt cuts the wait short: the run is ending anyway.
    for (int left = total; left > 0 && !Interrupted(); --left) {
      const std::string line = prefix + "waiting " + std::to_string(left) + " s";
      if (tty) DrawStatus(line + "  ", false);
      else ErrorLine(line);
      sleep(1);
    }
    if (tty) ClearStatus();
  } catch (...) {
  }
}

void PLG_CALL SetCookie(const char* cookie, int32_t) {
  try {
    Session* session = CurrentSession();
    const std::string& host = g_run ? g_run->request.link_host : std::string();
    if (!session || host.empty()) return;
    const std::string text = Text(cookie);
    session->SetCookie(host, text);
    // A cookie's value is a secret as far as logs go.
    Note("cookie " + text.substr(0, text.find('=')) + "=*** set for " + host);
  } catch (...) {
  }
}

void* PLG_CALL HostGetProc(const char* name) {
  if (!name) return nullptr;
#define PLGHOST_OFFER(service) \
  if (std::strcmp(name, #service) == 0) return reinterpret_cast<void*>(&HostSide<&service>::Call);
  PLG_NAMED_SERVICES(PLGHOST_OFFER)
#undef PLGHOST_OFFER
  return nullptr;
}

}  // namespace

RunContext::RunContext(const HostOptions& run_options) : options(run_options) {
  if (g_run) throw std::logic_error("one run context at a time");
  g_run = this;
}

RunContext::~RunContext() { g_run = nullptr; }

Calling::Calling(RunContext& run, Plugin& plugin) : run_(run), saved_(run.calling) { run_.calling = &plugin; }

Calling::~Calling() { run_.calling = saved_; }

ServiceTable Services() {
#define PLGHOST_INIT(service) &HostSide<&service>::Call,
  return {PLG_INIT_SERVICES(PLGHOST_INIT)};
#undef PLGHOST_INIT
}

}  // namespace plghost
