// PellitonP: what sets this plug-in apart from the other five.
#include "plugin.h"
#include "resolver.h"

namespace shell {

const PluginTraits kPlugin = {
    .name = "PellitonP",
    .lookups = {"ShowMsg", "GetHeaders", nullptr},
    .registration = "pelliton.ru/get|1036",
    .banner = "Plugin PellitonP ver 1.0",
    .about = "PellitonP plugin (For Premium Accounts)\nVersion 1.0\nWritten by the Trill plug-in team",

    .dumps_removed = 3,
    .format_check = true,
    .entry_use = EntryUse::LoginPassword,
    .hint_what_to_enter = nullptr,
    .hint_what_users_lack = nullptr,
    .post_log_format = "POST to <%s>, tada: <%s>",  // sic: "tada", as this plug-in has always logged
    .link_hook = nullptr,
    .resolve = pelliton::Resolve,

    .options = OptionsFamily::None,
    .caption = nullptr,
    .width = 0,
    .height = 0,
    .login_word = nullptr,
    .edit_left = 0,
};

}  // namespace shell
