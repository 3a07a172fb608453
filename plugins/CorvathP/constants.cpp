// CorvathP: what sets this plug-in apart from the other five.
#include "plugin.h"
#include "resolver.h"

namespace shell {

const PluginTraits kPlugin = {
    .name = "CorvathP",
    .lookups = {"ShowMsg", "HTTPHead", "GetHeaders", "SimpleOptions", "RelocationMode", nullptr},
    .registration = "corvath.com|1036",
    .banner = "Plugin Corvath.com Premium Plugin ver. 1.0",
    // sic: "Plugin plugin", the name users know.
    .about = "Corvath.com Premium Plugin plugin\nVersion 1.0\nWritten by the Trill plug-in team",

    .dumps_removed = 2,
    .format_check = true,
    .entry_use = EntryUse::LoginPassword,
    .hint_what_to_enter = "premium Login and Password",
    .hint_what_users_lack = "Premium login",
    .post_log_format = "POST to <%s>, data: <%s>",
    .link_hook = nullptr,
    .resolve = corvath::Resolve,

    .options = OptionsFamily::Login,
    .caption = "Corvath Premium Options",
    .width = 235,
    .height = 265,
    .login_word = "Login",
    .edit_left = 69,
};

}  // namespace shell
