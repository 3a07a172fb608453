// The form reader on arbitrary bytes, with both replace settings: it must not
// crash, must trim its fields text, must leave the action alone without a
// form, and must give what the plain reader below gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html_form.h"
#include "../tests/plain_html_form.h"
#include "text.h"

namespace {

constexpr const char* kUnset = "<unset>";

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  std::string lowered(page);
  for (const char* name : {"<form", "</form", "<input", "action=", "name=", "value="})
    lowered = utils::ReplaceNoCase(lowered, name, name);
  const bool has_form = lowered.find("<form") != std::string::npos;

  for (bool replace : {true, false}) {
    std::string action = kUnset, fields = kUnset;
    utils::ReadHtmlForm(page, action, replace, fields);
    Check(fields.empty() || (static_cast<unsigned char>(fields.front()) > 32 &&
                             static_cast<unsigned char>(fields.back()) > 32));
    if (!has_form) Check(action == kUnset && fields.empty());
    Check(action == kUnset || lowered.find(action) != std::string::npos);

    std::string plain_action = kUnset, plain_fields = kUnset;
    plain::PlainReadHtmlForm(page, plain_action, replace, plain_fields);
    Check(action == plain_action && fields == plain_fields);
  }
  return 0;
}
