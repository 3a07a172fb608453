// QuillaxP: what sets this plug-in apart from the other five.
#include "plugin.h"
#include "resolver.h"

namespace shell {

// Of the six plug-ins, only this one has a null banner. login_word is Account-ID, and
// quillax::Resolve sends it as email=. Its lookups drop HTTPHead from Corvath's and Dravik's list
// and add WaitTime, and Resolve waits five seconds before its download post.
const PluginTraits kPlugin = {
    .name = "QuillaxP",
    .lookups = {"ShowMsg", "GetHeaders", "SimpleOptions", "WaitTime", "RelocationMode", nullptr},
    .registration = "quillax.com|1036",
    .banner = nullptr,
    .about = "Quillax.com Premium plugin (For Premium Accounts)\nVersion 1.0\nWritten by the Trill plug-in team",

    .dumps_removed = 2,
    .format_check = true,
    .entry_use = EntryUse::LoginPassword,
    .hint_what_to_enter = "Premium Account-ID and Password",
    .hint_what_users_lack = "Premium login",
    .post_log_format = "POST to <%s>, data: <%s>",
    .link_hook = nullptr,
    .resolve = quillax::Resolve,

    .options = OptionsFamily::Login,
    .caption = "Quillax Premium Options",
    .width = 241,
    .height = 265,
    .login_word = "Account-ID",
    .edit_left = 78,
};

}  // namespace shell
