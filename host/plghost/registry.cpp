#include "registry.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dialog.h"
#include "disk.h"
#include "output.h"
#include "stats.h"

namespace plghost {

namespace {

// The services are plain C functions: they reach the run through these.
// The host makes one call at a time into a plug-in, so one "current"
// plug-in is enough.
const HostOptions* g_options = nullptr;
Plugin* g_current = nullptr;
bool g_binding = false;                  // inside PlgInit: HostReply registers
std::string* g_message_capture = nullptr;  // PlgGetAbout: ShowMsg is captured

struct DialogContext {
  std::istream* in;
  std::ostream* out;
  bool tty;
  bool shown = false;      // SimpleOptions was called
  bool confirmed = false;  // and the user saved
  int messages = 0;        // ShowMsg calls after that: the plug-in could not save
};
DialogContext* g_dialog = nullptr;

// Sets the current plug-in around one call into it.
class Calling {
 public:
  explicit Calling(Plugin& plugin) : saved_(g_current) { g_current = &plugin; }
  ~Calling() { g_current = saved_; }
  Calling(const Calling&) = delete;
  Calling& operator=(const Calling&) = delete;

 private:
  Plugin* saved_;
  stats::Side plugin_code_{true};  // --stats: the call's CPU time is the plug-in's
};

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

std::string Prefix() { return g_current ? "[" + g_current->name + "] " : "[plghost] "; }

bool Logging() { return g_options && (g_options->verbose || g_options->debug); }

// One line on stderr in the plug-in's name, made visible.
void Say(const std::string& line) { std::fprintf(stderr, "%s\n", Visible(Prefix() + line).c_str()); }

void Note(const std::string& line) {
  if (Logging()) Say(line);
}

void Deliver(PageSinkFn sink, const std::string& text) {
  if (!sink) return;
  stats::Side plugin_code(true);
  sink(text.c_str());
}

template <class Fn>
void Transfer(const char* method, const char* url, PageSinkFn sink, Fn run) {
  std::string body;
  try {
    if (g_current && g_current->session) {
      TransferResult result = run(*g_current->session);
      if (result.ok()) {
        Note(std::string(method) + " " + Text(url) + " -> " + std::to_string(result.status));
        body.swap(result.body);
      } else {
        Note(std::string(method) + " " + Text(url) + " failed: " + result.error);
        if (g_current->transfer_error.empty()) g_current->transfer_error = result.error;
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
  Transfer("POST", url, sink,
           [&](Session& s) { return s.Post(Text(url), EncodePostData(Text(data))); });
}

void PLG_CALL HTTPHead(const char* url, PageSinkFn sink) {
  Transfer("HEAD", url, sink, [&](Session& s) { return s.Head(Text(url)); });
}

void PLG_CALL GetHeaders(PageSinkFn sink) {
  try {
    Deliver(sink, g_current && g_current->session ? g_current->session->LastHeaders() : "");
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
    if (!g_current) return;
    if (g_binding) {
      g_current->registration = Text(text);
    } else if (!g_current->replied) {
      g_current->replied = true;
      g_current->reply = Text(text);
    } else {
      Note("a second reply ignored: " + Text(text));
    }
  } catch (...) {
  }
}

void PLG_CALL ShowMsg(const char* text, int32_t) {
  try {
    if (g_message_capture) {
      *g_message_capture = Text(text);
      return;
    }
    // While the options are saved, a message box is the plug-in's only way
    // to say that it could not save them.
    if (g_dialog && g_dialog->confirmed) ++g_dialog->messages;
    // A message box on the terminal: the plug-in's name, then the text on one line.
    Say(OneLine(Text(text)));
  } catch (...) {
  }
}

void PLG_CALL SimpleOptions(const char* description, PageSinkFn sink) {
  try {
    if (!g_dialog) return;  // only the options command draws dialogs
    g_dialog->shown = true;
    const std::optional<std::string> reply =
        RunDialog(Text(description), *g_dialog->in, *g_dialog->out, g_dialog->tty);
    if (!reply) return;
    g_dialog->confirmed = true;
    Deliver(sink, *reply);
  } catch (...) {
  }
}

void PLG_CALL RelocationMode(int32_t follow) {
  if (g_current && g_current->session) g_current->session->SetFollowRedirects(follow != 0);
  try {
    Note(std::string("redirects ") + (follow ? "followed" : "not followed"));
  } catch (...) {
  }
}

void PLG_CALL WaitTime(int32_t seconds) {
  try {
    if (seconds <= 0) return;
    if (g_options && g_options->no_wait) {
      Note("wait of " + std::to_string(seconds) + " s skipped");
      return;
    }
    const int total = std::min<int32_t>(seconds, 600);  // a service asking for more gets ten minutes
    const bool tty = isatty(STDERR_FILENO) != 0;
    for (int left = total; left > 0; --left) {
      std::fprintf(stderr, "%swaiting %d s%s", Visible(Prefix()).c_str(), left, tty ? "   \r" : "\n");
      std::fflush(stderr);
      sleep(1);
    }
    if (tty) std::fprintf(stderr, "%s%*s\r", Visible(Prefix()).c_str(), 16, "");
  } catch (...) {
  }
}

void PLG_CALL SetCookie(const char* cookie, int32_t) {
  try {
    if (!g_current || !g_current->session || g_current->link_host.empty()) return;
    g_current->session->SetCookie(g_current->link_host, Text(cookie));
    Note("cookie " + Text(cookie) + " set for " + g_current->link_host);
  } catch (...) {
  }
}

void* PLG_CALL HostGetProc(const char* name) {
  struct Service {
    const char* name;
    void* fn;
  };
  static const Service kServices[] = {
      {"ShowMsg", reinterpret_cast<void*>(&HostSide<&ShowMsg>::Call)},
      {"HTTPHead", reinterpret_cast<void*>(&HostSide<&HTTPHead>::Call)},
      {"GetHeaders", reinterpret_cast<void*>(&HostSide<&GetHeaders>::Call)},
      {"SimpleOptions", reinterpret_cast<void*>(&HostSide<&SimpleOptions>::Call)},
      {"RelocationMode", reinterpret_cast<void*>(&HostSide<&RelocationMode>::Call)},
      {"WaitTime", reinterpret_cast<void*>(&HostSide<&WaitTime>::Call)},
      {"SetCookie", reinterpret_cast<void*>(&HostSide<&SetCookie>::Call)},
  };
  if (!name) return nullptr;
  for (const Service& s : kServices)
    if (std::strcmp(s.name, name) == 0) return s.fn;
  return nullptr;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

bool EndsWithPlg(const std::string& file) {
  return file.size() > 4 && Lower(file.substr(file.size() - 4)) == ".plg";
}

template <class Fn>
Fn Symbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

Plugin::~Plugin() {
  if (!handle) return;
  if (destroy) {
    Calling calling(*this);
    destroy();
  }
  dlclose(handle);
}

std::string LoadPlugins(const HostOptions& options, Plugins& out, std::vector<std::string>& warnings) {
  g_options = &options;
  std::string dir = options.plugins_dir.empty() ? "." : options.plugins_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  DIR* listing = opendir(dir.c_str());
  if (!listing) return "cannot open the plug-in folder " + dir + ": " + std::strerror(errno);
  std::vector<std::string> files;
  while (const dirent* entry = readdir(listing))
    if (EndsWithPlg(entry->d_name)) files.emplace_back(entry->d_name);
  closedir(listing);
  std::sort(files.begin(), files.end());

  const std::string folder = dir + "/";  // file names are appended to it directly
  for (const std::string& file : files) {
    // Only a regular file (or a link to one) is a library: opening a FIFO
    // or a device would wait or read forever.
    struct stat info {};
    if (stat((folder + file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      warnings.push_back("skipping " + file + ": not a regular file");
      continue;
    }
    auto plugin = std::make_unique<Plugin>();
    plugin->name = file.substr(0, file.size() - 4);
    plugin->path = folder + file;
    plugin->handle = dlopen(plugin->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin->handle) {
      std::string why = Text(dlerror());
      if (why.starts_with(plugin->path + ": ")) why.erase(0, plugin->path.size() + 2);
      warnings.push_back("skipping " + file + ": not a plug-in (" + why + ")");
      continue;
    }
    plugin->init = Symbol<PlgInitFn>(plugin->handle, "PlgInit");
    plugin->destroy = Symbol<PlgVoidFn>(plugin->handle, "PlgDestroy");
    plugin->about = Symbol<PlgVoidFn>(plugin->handle, "PlgGetAbout");
    plugin->options = Symbol<PlgVoidFn>(plugin->handle, "PlgGetOptions");
    plugin->get_direct_link = Symbol<PlgGetDirectLinkFn>(plugin->handle, "PlgGetDirectLink");
    if (!plugin->init || !plugin->get_direct_link) {
      warnings.push_back("skipping " + file + ": not a plug-in (no " +
                         (plugin->init ? "PlgGetDirectLink" : "PlgInit") + " export)");
      plugin->destroy = nullptr;
      continue;
    }
    plugin->session = std::make_unique<Session>(options.http);
    {
      Calling calling(*plugin);
      g_binding = true;
      plugin->init(&HostSide<&HostGet>::Call, &HostSide<&HostPost>::Call, &HostSide<&HostLog>::Call,
                   &HostSide<&HostGetProc>::Call, &HostSide<&HostSaveFile>::Call, &HostSide<&HostReply>::Call,
                   options.debug ? 1u : 0u, folder.c_str());
      g_binding = false;
    }
    plugin->names = RegisteredNames(plugin->registration);
    if (plugin->names.empty()) warnings.push_back(plugin->name + " registers no host names");
    out.push_back(std::move(plugin));
  }
  if (out.empty()) return "no plug-ins in " + dir;
  return {};
}

Plugin* FindPlugin(const Plugins& plugins, const std::string& name) {
  for (const auto& p : plugins)
    if (Lower(p->name) == Lower(name)) return p.get();
  return nullptr;
}

Plugin* PickPlugin(const Plugins& plugins, const LinkParts& link, const std::string& override_name) {
  if (!override_name.empty()) return FindPlugin(plugins, override_name);
  for (const auto& p : plugins)
    for (const std::string& name : p->names)
      if (Serves(name, link)) return p.get();
  return nullptr;
}

Outcome ResolveLink(Plugin& plugin, const LinkParts& link) {
  plugin.replied = false;
  plugin.reply.clear();
  plugin.transfer_error.clear();
  plugin.link_host = link.host;
  // Each request starts as a download manager's would: redirects followed.
  plugin.session->SetFollowRedirects(true);
  {
    Calling calling(plugin);
    plugin.get_direct_link(link.url.c_str());
  }
  return ReadOutcome(plugin.replied, plugin.reply, plugin.transfer_error);
}

std::string AboutText(Plugin& plugin) {
  std::string text;
  if (!plugin.about) return text;
  g_message_capture = &text;
  {
    Calling calling(plugin);
    plugin.about();
  }
  g_message_capture = nullptr;
  return text;
}

OptionsResult RunOptions(Plugin& plugin, std::istream& in, std::ostream& out, bool tty) {
  if (!plugin.options) return OptionsResult::NotSaved;
  DialogContext context{&in, &out, tty};
  g_dialog = &context;
  {
    Calling calling(plugin);
    plugin.options();
  }
  g_dialog = nullptr;
  if (context.confirmed) return context.messages == 0 ? OptionsResult::Saved : OptionsResult::NotSaved;
  // A plug-in that stops before its dialog (an unreadable account file) has
  // said why in a message.
  return context.shown ? OptionsResult::Cancelled : OptionsResult::NotSaved;
}

}  // namespace plghost
