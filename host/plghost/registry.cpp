/*
 * Finds, checks and loads the plug-in libraries of one folder, then routes calls into them.
 * LoadPlugins lists the .plg files in name order and refuses the folder, or any file, that
 * Untrusted objects to unless options.insecure is set. It then dlopens each file, looks up its
 * exports and calls PlgInit with the host's service table, and afterwards turns the plug-in's
 * registration into host names. PickPlugin chooses the first loaded plug-in whose names serve a
 * link. ResolveLink, AboutText and RunOptions each set a field of the shared RunContext, call into
 * the plug-in inside a Calling scope and read back what was collected.
 */
#include "registry.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "account_facts.h"
#include "trust.h"

namespace plghost {

namespace {

std::string Text(const char* text) { return text ? text : ""; }

bool EndsWithPlg(const std::string& file) {
  // Case-insensitive, and a name must have at least one byte before the extension, so ".plg" alone
  // is not taken.
  return file.size() > 4 && AsciiLower(file.substr(file.size() - 4)) == ".plg";
}

template <class Fn>
Fn Symbol(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

Plugin::~Plugin() {
  if (!handle) return;
  // A plug-in skipped for missing exports has destroy cleared before it is dropped, so PlgDestroy
  // runs only for plug-ins whose PlgInit was called.
  if (destroy && run) {
    Calling calling(*run, *this);
    destroy();
  }
  dlclose(handle);
}

std::string Plugin::AccountFile() const { return folder + account_facts::AccountFileName(name); }

std::string Plugin::StateKey() const { return absolute_folder + account_facts::AccountFileName(name); }

std::string LoadPlugins(RunContext& run, Plugins& out, std::vector<std::string>& warnings) {
  const HostOptions& options = run.options;
  std::string dir = options.plugins_dir.empty() ? "." : options.plugins_dir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  DIR* listing = opendir(dir.c_str());
  if (!listing) return "cannot open the plug-in folder " + dir + ": " + std::strerror(errno);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing))
    if (EndsWithPlg(entry->d_name)) names.emplace_back(entry->d_name);
  closedir(listing);
  // Sorting fixes the load order, and with it the first-match order PickPlugin uses, as the byte
  // order of file names.
  std::sort(names.begin(), names.end());

  const std::string folder = dir + "/";  // file names are appended to it directly
  // A library runs as the user once loaded: the folder and every library in
  // it are checked before the first is loaded.
  const uid_t me = geteuid();
  struct stat info {};
  if (!options.insecure && stat(dir.c_str(), &info) == 0)
    if (const std::string why = Untrusted(info, me); !why.empty())
      return "refusing the plug-in folder " + dir + ": " + why + "; --insecure-config loads from it anyway";
  std::vector<std::string> files;
  for (const std::string& file : names) {
    // Only a regular file (or a link to one) is a library: opening a FIFO
    // or a device would wait or read forever.
    if (stat((folder + file).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      warnings.push_back("skipping " + file + ": not a regular file");
      continue;
    }
    // One untrusted file stops the whole load, not just that file.
    if (!options.insecure)
      if (const std::string why = Untrusted(info, me); !why.empty())
        return "refusing the plug-in " + folder + file + ": " + why + "; --insecure-config loads it anyway";
    files.push_back(file);
  }

  // The absolute folder feeds StateKey; when realpath fails, the folder as given is used.
  char* resolved = realpath(dir.c_str(), nullptr);
  const std::string absolute_folder = (resolved ? std::string(resolved) : dir) + "/";
  std::free(resolved);
  for (const std::string& file : files) {
    auto plugin = std::make_unique<Plugin>();
    plugin->name = file.substr(0, file.size() - 4);
    plugin->path = folder + file;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved dependencies fails here
    // instead of during a call. RTLD_LOCAL keeps one plug-in's symbols from resolving another's.
    plugin->handle = dlopen(plugin->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin->handle) {
      std::string why = Text(dlerror());
      // A dlerror message that starts with the path has that prefix cut: "plugins/a.plg: invalid
      // ELF header" becomes "invalid ELF header".
      if (why.starts_with(plugin->path + ": ")) why.erase(0, plugin->path.size() + 2);
      warnings.push_back("skipping " + file + ": not a plug-in (" + why + ")");
      continue;
    }
    plugin->init = Symbol<PlgInitFn>(plugin->handle, "PlgInit");
    plugin->destroy = Symbol<PlgVoidFn>(plugin->handle, "PlgDestroy");
    plugin->about = Symbol<PlgVoidFn>(plugin->handle, "PlgGetAbout");
    plugin->options = Symbol<PlgVoidFn>(plugin->handle, "PlgGetOptions");
    plugin->get_direct_link = Symbol<PlgGetDirectLinkFn>(plugin->handle, "PlgGetDirectLink");
    // PlgInit and PlgGetDirectLink are required; PlgDestroy, PlgGetAbout and PlgGetOptions may be
    // missing.
    if (!plugin->init || !plugin->get_direct_link) {
      warnings.push_back("skipping " + file + ": not a plug-in (no " +
                         (plugin->init ? "PlgGetDirectLink" : "PlgInit") + " export)");
      plugin->destroy = nullptr;
      continue;
    }
    plugin->session = std::make_unique<Session>(options.http);
    plugin->folder = folder;
    plugin->absolute_folder = absolute_folder;
    plugin->run = &run;
    {
      Calling calling(run, *plugin);
      const ServiceTable services = Services();
      // run.binding is set only for the duration of PlgInit.
      run.binding = true;
      plugin->init(services.get, services.post, services.log, services.get_proc, services.save_file,
                   services.reply, options.debug ? 1u : 0u, folder.c_str());
      run.binding = false;
    }
    plugin->names = RegisteredNames(plugin->registration);
    // A plug-in with no names is still kept, and can still be picked by an override name.
    if (plugin->names.empty()) warnings.push_back(plugin->name + " registers no host names");
    out.push_back(std::move(plugin));
  }
  // If every file was skipped, loading fails even though the warnings say why.
  if (out.empty()) return "no plug-ins in " + dir;
  return {};
}

Plugin* FindPlugin(const Plugins& plugins, const std::string& name) {
  for (const auto& p : plugins)
    if (AsciiLower(p->name) == AsciiLower(name)) return p.get();
  return nullptr;
}

Plugin* PickPlugin(const Plugins& plugins, const LinkParts& link, const std::string& override_name) {
  // An override is used even when that plug-in's names don't serve the link, and an unknown
  // override gives null with no fallback to matching.
  if (!override_name.empty()) return FindPlugin(plugins, override_name);
  for (const auto& p : plugins)
    for (const std::string& name : p->names)
      if (Serves(name, link)) return p.get();
  return nullptr;
}

Outcome ResolveLink(Plugin& plugin, const LinkParts& link) {
  RunContext& run = *plugin.run;
  // The request state is reset so an earlier link's reply or transfer error cannot leak into this
  // outcome.
  run.request = RequestState{};
  run.request.link_host = link.host;
  // Each request starts as a download manager's would: redirects followed.
  plugin.session->SetFollowRedirects(true);
  {
    Calling calling(run, plugin);
    plugin.get_direct_link(link.url.c_str());
  }
  return ReadOutcome(run.request.replied, run.request.reply, run.request.transfer_error);
}

std::string AboutText(Plugin& plugin) {
  std::string text;
  if (!plugin.about) return text;
  RunContext& run = *plugin.run;
  // message_capture points at the local text only during the call and is cleared before the text
  // is returned.
  run.message_capture = &text;
  {
    Calling calling(run, plugin);
    plugin.about();
  }
  run.message_capture = nullptr;
  return text;
}

OptionsResult RunOptions(Plugin& plugin, std::istream& in, std::ostream& out, bool tty) {
  if (!plugin.options) return OptionsResult::NotSaved;
  RunContext& run = *plugin.run;
  DialogContext context{&in, &out, tty};
  run.dialog = &context;
  {
    Calling calling(run, plugin);
    plugin.options();
  }
  run.dialog = nullptr;
  // Confirmed with no messages gives Saved, while confirmed with a message shown gives NotSaved.
  // Not confirmed gives Cancelled if the dialog was shown, otherwise NotSaved.
  if (context.confirmed) return context.messages == 0 ? OptionsResult::Saved : OptionsResult::NotSaved;
  // A plug-in that stops before its dialog (an unreadable account file) has
  // said why in a message.
  return context.shown ? OptionsResult::Cancelled : OptionsResult::NotSaved;
}

}  // namespace plghost
