// Reading the redirect address out of a header block, and masking the
// secrets of a block before it goes to the log.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "headers.h"
#include "redirect_cases.h"

namespace {

using redirects::RedirectCase;

// The table's other runner goes through a plug-in (transfer_test.cpp).
class RedirectTarget : public ::testing::TestWithParam<RedirectCase> {};

// Each row of the shared redirect table gives a header block and the address that RedirectTargetOf
// must read from it. This runner calls the reader directly, with no plug-in or host in between.
TEST_P(RedirectTarget, ReadFromTheBlock) {
  EXPECT_EQ(utils::RedirectTargetOf(GetParam().headers), GetParam().address);
}

// Each test is named after its row's name field, so a failure names the case it came from. gtest
// accepts only letters, digits and underscores in these names.
INSTANTIATE_TEST_SUITE_P(HeaderReader, RedirectTarget, ::testing::ValuesIn(redirects::kRedirectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One masking row: a header block, and the exact text MaskSecretHeaders must return for it,
// compared byte for byte.
struct MaskCase {
  const char* name;
  std::string_view headers, expected;
};

// A line whose header name is exactly Set-Cookie, Cookie, Authorization or Proxy-Authorization, in
// any letter case, keeps its name as written. Everything after its colon, with or without a blank,
// becomes ": ***". For example, "Cookie:a=b\r\n" comes back as "Cookie: ***\r\n". Line ends, every
// other line and all other bytes come back unchanged.
const MaskCase kMaskCases[] = {
    {"whole block",
     "HTTP/1.1 302 Found\r\n"
     "Set-Cookie: sid=abc; path=/\r\n"
     "Location: http://x/\r\n"
     "Cookie: a=1\r\n"
     "Authorization: Basic dXNlcjpwYXNz\r\n"
     "Proxy-Authorization: Basic cHJveHk=\r\n"
     "Content-Length: 0\r\n"
     "\r\n",
     "HTTP/1.1 302 Found\r\n"
     "Set-Cookie: ***\r\n"
     "Location: http://x/\r\n"
     "Cookie: ***\r\n"
     "Authorization: ***\r\n"
     "Proxy-Authorization: ***\r\n"
     "Content-Length: 0\r\n"
     "\r\n"},
    {"small letters, name kept as written", "set-cookie: a=b\r\n", "set-cookie: ***\r\n"},
    {"capitals", "SET-COOKIE: a=b\r\n", "SET-COOKIE: ***\r\n"},
    {"mixed cookie", "cOoKiE: a=b\r\n", "cOoKiE: ***\r\n"},
    {"small authorization", "authorization: Bearer t\r\n", "authorization: ***\r\n"},
    {"mixed proxy authorization", "PROXY-authorization: x\r\n", "PROXY-authorization: ***\r\n"},
    {"no blank after the colon", "Cookie:a=b\r\n", "Cookie: ***\r\n"},
    {"value holding a colon", "Authorization: Basic a:b\r\n", "Authorization: ***\r\n"},
    {"empty value", "Cookie:\r\n", "Cookie: ***\r\n"},
    {"last line without CR", "HTTP/1.1 200 OK\r\nCookie: a=b", "HTTP/1.1 200 OK\r\nCookie: ***"},
    {"line ended by LF alone", "Cookie: a=b\nX: y\n", "Cookie: ***\nX: y\n"},
    {"several of one name", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n", "Set-Cookie: ***\r\nSet-Cookie: ***\r\n"},
    {"longer names untouched", "X-Cookie: a\r\nCookies: b\r\nSet-Cookie2: c\r\n",
     "X-Cookie: a\r\nCookies: b\r\nSet-Cookie2: c\r\n"},
    {"name only in the value untouched", "X-Note: Cookie: a\r\n", "X-Note: Cookie: a\r\n"},
    {"lines without colon untouched", "HTTP/1.1 200 OK\r\n\r\nbody\r\n", "HTTP/1.1 200 OK\r\n\r\nbody\r\n"},
    // windows-1251 text in a harmless header stays byte for byte
    {"bytes above 0x7F untouched", "X-Name: \xF4\xE0\xE9\xEB\r\n\x01\x7F\r\n", "X-Name: \xF4\xE0\xE9\xEB\r\n\x01\x7F\r\n"},
    {"empty block", "", ""},
    {"lone CR LF", "\r\n", "\r\n"},
};

TEST(MaskSecretHeaders, Table) {
  for (const auto& c : kMaskCases) {
    // All rows run inside one test, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utils::MaskSecretHeaders(c.headers), c.expected);
  }
}

}  // namespace
