// The plug-ins of one run: loaded from their folder, bound to this host's
// services, and driven one call at a time.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "plugin.h"
#include "protocol.h"
#include "services.h"

namespace plghost {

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
