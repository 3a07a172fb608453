// Downloads against a hostile server (plg-hostile): only a whole answer of
// the expected length becomes the file, a resumed transfer only on a 206
// that starts where the partial file ends, and nothing is written through a
// link or over a file the user has.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "content.h"
#include "harness.h"
#include "hostile.h"

namespace {

using e2e::EchoFolder;
using e2e::Exists;
using e2e::Hostile;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::TempDir;
using e2e::WriteFile;

const std::string& V1() {
  static const std::string bytes = standins::FileBytes(hostile::kSize, hostile::kSeedV1);
  return bytes;
}
const std::string& V2() {
  static const std::string bytes = standins::FileBytes(hostile::kSize, hostile::kSeedV2);
  return bytes;
}

// The lines of the server's log that fetched files.
std::string FileRequests(const std::string& log) {
  std::string lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(" /dl/") != std::string::npos) lines += line + "\n";
  return lines;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

class Downloads : public ::testing::Test {
 protected:
  // plghost with EchoP, which hands out `direct` as the direct link.
  e2e::Result Download(const std::string& direct, const std::vector<std::string>& tail, const std::string& cwd = "") {
    std::vector<std::string> args = {"--plugins", plugins_.path()};
    const std::vector<std::string> resolve = server_.ResolveArgs();
    args.insert(args.end(), resolve.begin(), resolve.end());
    args.insert(args.end(), {"download", server_.Script({"reply " + direct})});
    args.insert(args.end(), tail.begin(), tail.end());
    return RunHost(args, "", cwd);
  }
  std::string File(const std::string& mode, const std::string& name = "x.bin") const {
    return server_.Link("/dl/" + mode + "/" + name);
  }

  Hostile server_;
  EchoFolder plugins_;
  TempDir dir_;
};

enum class Bytes { None, Empty, V1, V2, V1Half, V1Head };  // V1Head: the first 20 bytes

std::string Expected(Bytes bytes) {
  switch (bytes) {
    case Bytes::None: return "<missing>";
    case Bytes::Empty: return "";
    case Bytes::V1: return V1();
    case Bytes::V2: return V2();
    case Bytes::V1Half: return V1().substr(0, hostile::kSize / 2);
    case Bytes::V1Head: return V1().substr(0, 20);
  }
  return {};
}

struct FaultCase {
  const char* name;
  const char* mode;
  bool broken_first;  // a first run breaks off halfway and keeps the partial file
  std::vector<std::string> options;
  int status;
  const char* out;  // {target} stands for the -o file
  const char* err;
  Bytes file;
  Bytes part;
  const char* requests;  // the file requests of all runs, {mode} for the mode
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DownloadFaults : public Downloads, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaults, ExitOutputFilesAndRequests) {
  const FaultCase& c = GetParam();
  const std::string target = dir_.File("x.bin");
  std::vector<std::string> tail = {"-o", target};
  tail.insert(tail.end(), c.options.begin(), c.options.end());
  if (c.broken_first) {
    const e2e::Result first = Download(File(c.mode), tail);
    EXPECT_EQ(first.status, 5);
    EXPECT_EQ(first.err, "plghost: transfer failed: transfer closed with 50000 bytes remaining to read; 50000 bytes kept in " +
                             target + ".part, the same command resumes\n");
    EXPECT_TRUE(ReadFile(target + ".part") == Expected(Bytes::V1Half));
    struct stat info {};
    ASSERT_EQ(stat((target + ".part.meta").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);  // the sidecar is the owner's alone
  }
  const e2e::Result r = Download(File(c.mode), tail);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, Replace(c.out, "{target}", target));
  EXPECT_EQ(r.err, Replace(c.err, "{target}", target));
  EXPECT_TRUE(ReadFile(target) == Expected(c.file)) << ReadFile(target).size();
  EXPECT_TRUE(ReadFile(target + ".part") == Expected(c.part)) << ReadFile(target + ".part").size();
  if (c.part == Bytes::None) {
    EXPECT_FALSE(Exists(target + ".part.meta"));
  }
  EXPECT_EQ(FileRequests(server_.Log()), Replace(c.requests, "{mode}", c.mode));
}

const char* const kSaved = "{target}\n";
const char* const kFirst = "GET /dl/{mode}/x.bin range=- if-range=-\n";

const FaultCase kFaultCases[] = {
    {"ResumedWithIfRange", "resume", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n"},
    // The server honours If-Range: the changed file comes whole, not joined.
    {"ChangedFileComesWhole", "changed", true, {}, 0, kSaved, "", Bytes::V2, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n"},
    {"WeakETagLeavesTheDate", "changed-date", true, {}, 0, kSaved, "", Bytes::V2, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=Sat, 01 Jan 2000 00:00:00 GMT\n"},
    // A 206 under another ETag is of another file: asked again from zero.
    {"IfRangeIgnored", "ignores-if-range", true, {}, 0, kSaved, "", Bytes::V2, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n"
     "GET /dl/{mode}/x.bin range=- if-range=-\n"},
    {"RangeFromZeroIsNotAppended", "range-from-zero", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n"
     "GET /dl/{mode}/x.bin range=- if-range=-\n"},
    {"PartForTheWholeFileRefused", "always-206", true, {}, 5, "",
     "plghost: transfer failed: the server answered 206 (a part) to a request for the whole file\n", Bytes::None,
     Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n"
     "GET /dl/{mode}/x.bin range=- if-range=-\n"},
    // The whole file, now empty: the stale half is not taken for it.
    {"EmptyWholeAnswer", "empty-200", true, {}, 0, kSaved, "", Bytes::Empty, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n"},
    // No validator: the range alone, checked against the size seen before.
    {"RangeOfAnotherSize", "other-total", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=-\n"
     "GET /dl/{mode}/x.bin range=- if-range=-\n"},
    {"RangeNotSatisfiable", "416", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=-\n"
     "GET /dl/{mode}/x.bin range=- if-range=-\n"},
    {"MoreBytesThanAnnounced", "overlong", true, {}, 5, "",
     "plghost: transfer failed: the server sent more than the 100000 bytes it announced; 100000 bytes kept in "
     "{target}.part, the same command resumes\n",
     Bytes::None, Bytes::V1,
     "GET /dl/{mode}/x.bin range=- if-range=-\n"
     "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n"},
    {"RedirectWithoutLocation", "redirect-no-location", false, {}, 5, "",
     "plghost: transfer failed: the server answered 302 without a Location\n", Bytes::None, Bytes::None, kFirst},
    {"ErrorPageIsNoFile", "not-found", false, {}, 5, "", "plghost: transfer failed: the server answered 404\n",
     Bytes::None, Bytes::None, kFirst},
    // Two seconds for 20 bytes: downloads have no overall deadline.
    {"SlowFileOutlivesThePageDeadline", "slow", false, {"--page-timeout", "1"}, 0, kSaved, "", Bytes::V1Head,
     Bytes::None, kFirst},
};

INSTANTIATE_TEST_SUITE_P(Modes, DownloadFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
