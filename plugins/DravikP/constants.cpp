// DravikP: what sets this plug-in apart from the other five.
#include "plugin.h"
#include "resolver.h"

namespace shell {

const PluginTraits kPlugin = {
    .name = "DravikP",
    .lookups = {"ShowMsg", "HTTPHead", "GetHeaders", "SimpleOptions", "RelocationMode", nullptr},
    .registration = "dravik.ru|1036",
    .banner = "Plugin Dravik.ru Premium Plugin ver. 1.0",
    // sic: "Plugin plugin", the name users know.
    .about = "Dravik.ru Premium Plugin plugin\nVersion 1.0\nWritten by the Trill plug-in team",

    .dumps_removed = 3,
    .format_check = true,
    .entry_use = EntryUse::LoginPassword,
    .hint_what_to_enter = "premium Login and Password",
    .hint_what_users_lack = "Premium login",
    .post_log_format = "POST to <%s>, data: <%s>",
    .link_hook = dravik::LinkHook,
    .resolve = dravik::Resolve,

    .options = OptionsFamily::Login,
    .caption = "Dravik Premium Options",
    .width = 235,
    .height = 265,
    .login_word = "Login",
    .edit_left = 69,
};

}  // namespace shell
