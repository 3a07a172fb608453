// Header blocks as a host hands them over, and the redirect address read
// from each: one table, run on the header reader itself and through a
// plug-in that walks redirects by hand.
#pragma once

#include <ostream>
#include <string>

namespace redirects {

struct RedirectCase {
  const char* name;
  std::string headers;
  std::string address;  // empty: none
};

inline void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

// The address follows the first "Location:" (exact case) at or after the
// first CR, up to the next CR, stripped of blanks and control bytes.
inline const RedirectCase kRedirectCases[] = {
    // Blanks and controls around the address.
    {"SpacedAddress", "HTTP/1.1 302 Found\r\nLocation:   http://x.com/f/1  \r\nServer: s\r\n\r\n",
     "http://x.com/f/1"},
    {"NoBlankAfterTheColon", "HTTP/1.1 302 Found\r\nLocation:http://x.com/f\r\n\r\n", "http://x.com/f"},
    {"TabsAndControlsTrimmedBlankInsideKept", "HTTP/1.1 302 Found\r\nLocation:\t\x01 /rel/a b \t\x1F\r\n",
     "/rel/a b"},
    {"RelativeAddressAsItComes", "HTTP/1.1 301 Moved\r\nLocation: /file/2\r\n\r\n", "/file/2"},
    {"EmptyValue", "HTTP/1.1 302 Found\r\nLocation:\r\n\r\n", ""},
    {"BlankValue", "HTTP/1.1 302 Found\r\nLocation:    \r\n\r\n", ""},
    // windows-1251 path bytes kept as they are
    {"BytesAbove0x7FKept", "HTTP/1.1 302 Found\r\nLocation: http://x/\xF4\xE0\xE9\xEB\r\n",
     "http://x/\xF4\xE0\xE9\xEB"},

    // Which "Location:" counts.
    {"AmongOtherHeaders", "HTTP/1.1 302 Found\r\nDate: x\r\nLocation: http://a/\r\nX: y\r\n\r\n", "http://a/"},
    {"FirstOfTwo", "HTTP/1.1 302 Found\r\nLocation: http://a/\r\nLocation: http://b/\r\n", "http://a/"},
    {"FoundInsideAnotherHeader", "HTTP/1.1 302\r\nX-Note: see Location: http://x/y\r\n", "http://x/y"},
    {"Missing", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", ""},
    {"NameInSmallLetters", "HTTP/1.1 302 Found\r\nlocation: http://x.com/f\r\n\r\n", ""},
    {"NameInCapitals", "HTTP/1.1 302 Found\r\nLOCATION: http://x.com/f\r\n\r\n", ""},
    {"EmptyBlock", "", ""},

    // The status line, whatever it holds, is skipped.
    {"StatusLineMentioningItIsSkipped", "HTTP/1.1 302 Location: http://bad/\r\nLocation: http://good/\r\n\r\n",
     "http://good/"},
    {"StatusLineAloneMentioningIt", "HTTP/1.1 302 Location: http://bad/\r\n\r\n", ""},
    {"FirstLineTakenForTheStatusLine", "Location: http://x/\r\nServer: s\r\n", ""},
    {"SecondLineAfterAFirstOneTaken", "Location: http://bad/\r\nLocation: http://good/\r\n", "http://good/"},

    // Line ends: only a CR ends the address, and no line is joined to another.
    {"LastLineWithoutCr", "HTTP/1.1 302 Found\r\nLocation: http://x.com/f", ""},
    {"LastLineEndedByLfAlone", "HTTP/1.1 302 Found\r\nLocation: http://x.com/f\n", ""},
    {"LfLineEnds", "HTTP/1.1 302 Found\nLocation: http://a.b/c\n", ""},
    {"NoCrAtAll", "Location: http://x/", ""},
    {"LoneCrLineEnds", "HTTP/1.1 302 Found\rLocation: http://x.com/f\r\r", "http://x.com/f"},
    {"FoldedValueNotJoined", "HTTP/1.1 302 Found\r\nLocation:\r\n http://x.com/f\r\n\r\n", ""},
};

}  // namespace redirects
