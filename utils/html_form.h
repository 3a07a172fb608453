// Turns the first HTML form of a page into an action address and post data.
// Not an HTML parser: it works by substring search on the raw bytes after
// lower-casing the few tag and attribute names that it looks for.
#pragma once

#include <string>
#include <string_view>

#include "text.h"

namespace utils {

// fields receives name=value lines joined by LF. action is written only when
// the page holds a "<form"; otherwise the caller's value is left untouched.
// With `replace`, a later field whose name already has a line replaces it.
void ReadHtmlForm(std::string_view page, std::string& action, bool replace, std::string& fields);

// The form a marker belongs to: read from the last "<form" (any letter case)
// that ends before position `marker`, or from the page's start when none does.
// Later fields of the same name replace earlier ones.
inline void ReadFormBefore(std::string_view page, Pos marker, std::string& action,
                           std::string& fields) {
  ReadHtmlForm(TailFrom(page, BackPos("<form", page, marker)), action, true, fields);
}

}  // namespace utils
