#include "html_form.h"

namespace trill {

void ReadHtmlForm(std::string_view, std::string&, bool, std::string& fields) { fields.clear(); }

}  // namespace trill
