// The plug-ins of one run: loaded from their folder, bound to this host's
// services, and driven one call at a time.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "plugin_api.h"
#include "protocol.h"
#include "services.h"
#include "session.h"

namespace plghost {

struct Plugin {
  std::string name;  // the file name without ".plg"
  std::string path;
  void* handle = nullptr;
  PlgInitFn init = nullptr;
  PlgVoidFn destroy = nullptr;
  PlgVoidFn about = nullptr;
  PlgVoidFn options = nullptr;  // null: no options dialog
  PlgGetDirectLinkFn get_direct_link = nullptr;

  std::string registration;        // as handed over at PlgInit
  std::vector<std::string> names;  // host names (and paths) it serves
  std::string folder;              // the plug-in folder, ending with "/"
  // Its page transfers; its downloads share the cookies.
  std::unique_ptr<Session> session;
  RunContext* run = nullptr;  // the run that bound it

  // The account file, by the convention: "DravikP" keeps "DravikL.txt".
  std::string AccountFile() const;
  // The same with the folder's absolute path: its name in the state file.
  std::string StateKey() const;
  std::string absolute_folder;  // ending with "/"

  ~Plugin();
};

using Plugins = std::vector<std::unique_ptr<Plugin>>;

// Loads every "*.plg" of the folder, in name order, and binds it. A file
// that is not a plug-in is named in `warnings` and skipped. Returns an error
// text when the folder cannot be read or holds no usable plug-in.
std::string LoadPlugins(RunContext& run, Plugins& out, std::vector<std::string>& warnings);

// The plug-in serving the link (by registration), or the one named
// `override_name` (any letter case); null when there is none.
Plugin* PickPlugin(const Plugins& plugins, const LinkParts& link, const std::string& override_name);
Plugin* FindPlugin(const Plugins& plugins, const std::string& name);

// Runs PlgGetDirectLink for one link and reads the plug-in's answer. Only
// the thread that loaded the plug-ins calls this, one link at a time.
Outcome ResolveLink(Plugin& plugin, const LinkParts& link);

// The about text that PlgGetAbout shows.
std::string AboutText(Plugin& plugin);

// Opens the plug-in's options dialog, read from `in` and drawn on `out`.
// `tty`: `in` is a terminal, so password answers are read without echo.
// Saved: the user confirmed and the plug-in showed no message after that;
// NotSaved: it did (its file could not be written or read), or it stopped
// before its dialog; Cancelled: the user declined, or the input ended.
enum class OptionsResult { Saved, NotSaved, Cancelled };
OptionsResult RunOptions(Plugin& plugin, std::istream& in, std::ostream& out, bool tty);

}  // namespace plghost
