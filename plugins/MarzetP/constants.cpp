// MarzetP: what sets this plug-in apart from the other five.
#include "plugin.h"
#include "resolver.h"

namespace shell {

const PluginTraits kPlugin = {
    .name = "MarzetP",
    .lookups = {"ShowMsg", "SimpleOptions", nullptr},
    .registration = "marzet.com|1036",
    .banner = "Plugin Marzet.com Premium ver. 1.3",
    .about = "Marzet.com Premium plugin\nVersion 1.3\nWritten by the Trill plug-in team",

    .dumps_removed = 3,
    .format_check = false,
    .entry_use = EntryUse::GoldNumber,
    .hint_what_to_enter = "GOLD number",
    .hint_what_users_lack = "GOLD numbers",
    .post_log_format = "POST to <%s>, data: <%s>",
    .link_hook = nullptr,
    .resolve = marzet::Resolve,

    .options = OptionsFamily::GoldNumbers,
    .caption = "Marzet Premium options",
    .width = 267,
    .height = 136,
    .login_word = nullptr,
    .edit_left = 104,
};

}  // namespace shell
