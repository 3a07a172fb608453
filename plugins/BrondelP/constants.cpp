// BrondelP: what sets this plug-in apart from the other five.
#include "plugin.h"
#include "resolver.h"

namespace shell {

// Bind looks up each name in lookups up to the closing nullptr, and only this plug-in asks for
// SetCookie. It then replies registration, three host names one per line, once every slot is
// filled. The GOLD-number entry is what brondel::Resolve puts after pass=.
const PluginTraits kPlugin = {
    .name = "BrondelP",
    .lookups = {"ShowMsg", "SimpleOptions", "SetCookie", nullptr},
    .registration = "brondel.ru\nbrondel.com\nbrondel.net|1036",
    .banner = "Plugin Brondel.ru Premium ver. 1.6",
    .about = "Brondel.ru Premium plugin\nVersion 1.6\nWritten by the Trill plug-in team",

    .dumps_removed = 2,
    .format_check = false,
    .entry_use = EntryUse::GoldNumber,
    .hint_what_to_enter = "GOLD number",
    .hint_what_users_lack = "GOLD numbers",
    .post_log_format = "POST to <%s>, data: <%s>",
    .link_hook = nullptr,
    .resolve = brondel::Resolve,

    .options = OptionsFamily::GoldNumbers,
    .caption = "Brondel Premium options",
    .width = 267,
    .height = 136,
    .login_word = nullptr,
    .edit_left = 104,
};

}  // namespace shell
