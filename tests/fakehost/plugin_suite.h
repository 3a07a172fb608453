// What the plug-in suites share on top of the fake host: naming the cases of
// a table, the case structs several suites use alike, and the random digit
// some plug-ins put after a found link.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_host.h"

namespace fake {

// A parameterised case is named by its `name` field.
inline constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// A page and how the request ends on it: its one reply, or std::nullopt
// when it ends without one (as every suite's tables write "no reply").
struct Verdict {
  const char* name;
  std::string page;
  std::optional<std::string> reply;
};

inline void PrintTo(const Verdict& v, std::ostream* os) { *os << v.name; }

// Every reply of a request that ends as `reply` says: that one, or none.
inline std::vector<std::string> ReplyList(const std::optional<std::string>& reply) {
  return reply ? std::vector<std::string>{*reply} : std::vector<std::string>{};
}

// The calls of a request that ends as `reply` says, after `before`.
inline std::vector<Call> EndingWith(std::vector<Call> before, const std::optional<std::string>& reply) {
  if (reply) before.push_back(ReplyCall(*reply));
  return before;
}

// A reply holding a link, and the link the plug-in hands over from it.
struct Found {
  const char* name;
  std::string reply;
  std::string link;
};

inline void PrintTo(const Found& f, std::ostream* os) { *os << f.name; }

// A page holding a form, where the plug-in posts the filled form and what
// the suite expects it to post.
struct Form {
  const char* name;
  std::string page;
  std::string url;
  std::string data;
};

inline void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

// Every link reply among `calls` must end in a random digit, which is then
// written as "#", so that the whole call list can be compared.
inline void MaskDigits(std::vector<Call>& calls) {
  for (Call& call : calls) {
    if (call.service == "HostReply" && !call.args[0].starts_with("%")) {
      EXPECT_TRUE(MaskDigit(call.args[0])) << "no random digit: " << call.args[0];
    }
  }
}

}  // namespace fake
