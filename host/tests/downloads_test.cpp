// Downloads against a hostile server (plg-hostile): only a whole answer of
// the expected length becomes the file, a resumed transfer only on a 206
// that starts where the partial file ends, and nothing is written through a
// link or over a file the user has. Runs of several links: interrupts, the
// same name twice, kept files, the summary.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "content.h"
#include "harness.h"
#include "hostile.h"
#include "progress.h"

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
  // plghost downloading with EchoP, which hands out `direct` as the direct link.
  std::vector<std::string> Args(const std::string& direct, const std::vector<std::string>& tail) const {
    std::vector<std::string> args = {"--plugins", plugins_.folder()};
    const std::vector<std::string> resolve = server_.ResolveArgs();
    args.insert(args.end(), resolve.begin(), resolve.end());
    args.insert(args.end(), {"download", server_.Script({"reply " + direct})});
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  }
  e2e::Result Download(const std::string& direct, const std::vector<std::string>& tail, const std::string& cwd = "") {
    return RunHost(Args(direct, tail), "", cwd);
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
  std::string err;
  Bytes file;
  Bytes part;
  std::string requests;  // the file requests of all runs, {mode} for the mode
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class DownloadFaults : public Downloads, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DownloadFaults, ExitOutputFilesAndRequests) {
  const FaultCase& c = GetParam();
  const std::string target = dir_.File("x.bin");
  std::vector<std::string> tail = {"-o", target};
  tail.insert(tail.end(), c.options.begin(), c.options.end());
  if (c.broken_first) {
    // No retry within the run: the broken transfer ends it, and the next run resumes.
    std::vector<std::string> once = tail;
    once.insert(once.end(), {"--retry", "0"});
    const e2e::Result first = Download(File(c.mode), once);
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
  // The run after a broken one starts from the half on disk, and says so.
  const std::string resuming = c.broken_first ? "plghost: resuming {target} from 50000 bytes\n" : "";
  EXPECT_EQ(r.err, Replace(resuming + c.err, "{target}", target));
  EXPECT_TRUE(ReadFile(target) == Expected(c.file)) << ReadFile(target).size();
  EXPECT_TRUE(ReadFile(target + ".part") == Expected(c.part)) << ReadFile(target + ".part").size();
  if (c.part == Bytes::None) {
    EXPECT_FALSE(Exists(target + ".part.meta"));
  }
  EXPECT_EQ(FileRequests(server_.Log()), Replace(c.requests, "{mode}", c.mode));
}

const char* const kSaved = "{target}\n";
// The file requests: the whole file, the rest with If-Range, the rest alone.
const std::string kWhole = "GET /dl/{mode}/x.bin range=- if-range=-\n";
const std::string kRestTagged = "GET /dl/{mode}/x.bin range=bytes=50000- if-range=\"v1\"\n";
const std::string kRestBare = "GET /dl/{mode}/x.bin range=bytes=50000- if-range=-\n";
const std::string kEmptyRestart =
    "the server answered the range with a whole file of 0 bytes, not the 100000 bytes it announced before, and no "
    "validator says the file changed";

const FaultCase kFaultCases[] = {
    {"ResumedWithIfRange", "resume", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     kWhole + kRestTagged},
    // The server honours If-Range: the changed file comes whole, not joined.
    {"ChangedFileComesWhole", "changed", true, {}, 0, kSaved, "", Bytes::V2, Bytes::None,
     kWhole + kRestTagged},
    {"WeakETagLeavesTheDate", "changed-date", true, {}, 0, kSaved, "", Bytes::V2, Bytes::None,
     kWhole + "GET /dl/{mode}/x.bin range=bytes=50000- if-range=Sat, 01 Jan 2000 00:00:00 GMT\n"},
    // A 206 under another ETag is of another file: asked again from zero.
    {"IfRangeIgnored", "ignores-if-range", true, {}, 0, kSaved, "", Bytes::V2, Bytes::None,
     kWhole + kRestTagged + kWhole},
    {"RangeFromZeroIsNotAppended", "range-from-zero", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     kWhole + kRestTagged + kWhole},
    {"PartForTheWholeFileRefused", "always-206", true, {}, 5, "",
     "plghost: transfer failed: the server answered 206 (a part) to a request for the whole file\n", Bytes::None,
     Bytes::None,
     kWhole + kRestTagged + kWhole},
    // A 200 without a byte to the range, where the first answer announced
    // 100000 and no validator says the file changed: a glitch, not the file.
    // The half on disk stays as it was; asked again like a broken transfer.
    {"EmptyWholeAnswerKeepsThePart", "empty-200", true, {"--retry-delay", "0"}, 5, "",
     "plghost: {target}: transfer failed: " + kEmptyRestart + "; trying again in 0 s (1 of 3)\n"
     "plghost: {target}: transfer failed: " + kEmptyRestart + "; trying again in 0 s (2 of 3)\n"
     "plghost: {target}: transfer failed: " + kEmptyRestart + "; trying again in 0 s (3 of 3)\n"
     "plghost: transfer failed: " + kEmptyRestart + "; 50000 bytes kept in {target}.part, the same command resumes\n",
     Bytes::None, Bytes::V1Half, kWhole + kRestTagged + kRestTagged + kRestTagged + kRestTagged},
    // No validator: the range alone, checked against the size seen before.
    {"RangeOfAnotherSize", "other-total", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     kWhole + kRestBare + kWhole},
    {"RangeNotSatisfiable", "416", true, {}, 0, kSaved, "", Bytes::V1, Bytes::None,
     kWhole + kRestBare + kWhole},
    {"MoreBytesThanAnnounced", "overlong", true, {}, 5, "",
     "plghost: transfer failed: the server sent more than the 100000 bytes it announced; 100000 bytes kept in "
     "{target}.part, the same command resumes\n",
     Bytes::None, Bytes::V1,
     kWhole + kRestTagged},
    {"RedirectWithoutLocation", "redirect-no-location", false, {}, 5, "",
     "plghost: transfer failed: the server answered 302 without a Location\n", Bytes::None, Bytes::None, kWhole},
    {"ErrorPageIsNoFile", "not-found", false, {}, 5, "", "plghost: transfer failed: the server answered 404\n",
     Bytes::None, Bytes::None, kWhole},
    // Two seconds for 20 bytes: downloads have no overall deadline.
    {"SlowFileOutlivesThePageDeadline", "slow", false, {"--page-timeout", "1"}, 0, kSaved, "", Bytes::V1Head,
     Bytes::None, kWhole},
};

INSTANTIATE_TEST_SUITE_P(Modes, DownloadFaults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TargetCase {
  const char* name;
  std::function<void(const std::string& target, const std::string& victim)> setup;
  std::vector<std::string> options;
  int status;
  const char* err;  // {target} stands for the -o file
  const char* file;  // read through the target's name; null: the file's bytes
  bool target_is_link;
  bool fetched;  // the file was requested
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class DownloadTargets : public Downloads, public ::testing::WithParamInterface<TargetCase> {};

// Whatever is at the target or beside it, the user's file ("victim") keeps
// its bytes.
TEST_P(DownloadTargets, NothingOverwrittenOrFollowed) {
  const TargetCase& c = GetParam();
  const std::string target = dir_.File("x.bin");
  const std::string victim = dir_.File("victim");
  WriteFile(victim, "mine");
  c.setup(target, victim);
  std::vector<std::string> tail = {"-o", target};
  tail.insert(tail.end(), c.options.begin(), c.options.end());
  const e2e::Result r = Download(File("plain"), tail);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out, c.status == 0 ? target + "\n" : "");
  EXPECT_EQ(r.err, Replace(c.err, "{target}", target));
  EXPECT_EQ(ReadFile(victim), "mine");
  EXPECT_TRUE(ReadFile(target) == (c.file ? c.file : V1()));
  struct stat info {};
  EXPECT_EQ(lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode), c.target_is_link);
  EXPECT_EQ(FileRequests(server_.Log()), c.fetched ? "GET /dl/plain/x.bin range=- if-range=-\n" : "");
  if (c.status == 0) {
    EXPECT_FALSE(Exists(target + ".part"));
    EXPECT_FALSE(Exists(target + ".part.meta"));
  }
}

void Nothing(const std::string&, const std::string&) {}
void Mine(const std::string& target, const std::string&) { WriteFile(target, "mine"); }
void LinkTo(const std::string& path, const std::string& victim) { ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); }

const TargetCase kTargetCases[] = {
    {"NewFile", Nothing, {}, 0, "", nullptr, false, true},
    // Known before resolving: no request at all.
    {"ExistingFileKept", Mine, {}, 0, "plghost: {target} exists; kept it (--force replaces it)\n", "mine", false,
     false},
    {"ForceReplaces", Mine, {"--force"}, 0, "", nullptr, false, true},
    {"LinkAtTheTargetKept", [](const std::string& t, const std::string& v) { LinkTo(t, v); }, {}, 0,
     "plghost: {target} exists; kept it (--force replaces it)\n", "mine", true, false},
    // --force replaces the link itself, never writes through it.
    {"LinkAtTheTargetReplaced", [](const std::string& t, const std::string& v) { LinkTo(t, v); }, {"--force"}, 0, "",
     nullptr, false, true},
    {"PartIsALink", [](const std::string& t, const std::string& v) { LinkTo(t + ".part", v); }, {}, 5,
     "plghost: {target}.part is a symbolic link; plghost does not follow it\n", "<missing>", false, false},
    {"PartHasAnotherName",
     [](const std::string& t, const std::string& v) { ASSERT_EQ(link(v.c_str(), (t + ".part").c_str()), 0); }, {}, 5,
     "plghost: {target}.part has other names (hard links); not written\n", "<missing>", false, false},
    {"PartIsAFifo", [](const std::string& t, const std::string&) { ASSERT_EQ(mkfifo((t + ".part").c_str(), 0600), 0); },
     {}, 5, "plghost: {target}.part is not a regular file\n", "<missing>", false, false},
    {"SidecarIsALink", [](const std::string& t, const std::string& v) { LinkTo(t + ".part.meta", v); }, {}, 0, "",
     nullptr, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DownloadTargets, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A node that is no file: made at the path; false (with the reason in
// `why`) when this machine cannot make it.
using MakeNode = bool (*)(const std::string& path, std::string& why);

bool MakeFifo(const std::string& path, std::string&) { return mkfifo(path.c_str(), 0600) == 0; }
bool MakeFolder(const std::string& path, std::string&) { return mkdir(path.c_str(), 0700) == 0; }
bool MakeSocket(const std::string& path, std::string& why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    why = "the temporary folder's path is too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (s >= 0) close(s);  // the socket's node stays
  return bound;
}
// The same device as /dev/null, in the test's own folder.
bool MakeDevice(const std::string& path, std::string& why) {
  struct stat null {};
  if (geteuid() != 0 || stat("/dev/null", &null) != 0) {
    why = "making a device node needs root";
    return false;
  }
  if (mknod(path.c_str(), S_IFCHR | 0600, null.st_rdev) != 0) {
    why = std::string("mknod is not allowed here: ") + std::strerror(errno);
    return false;
  }
  return true;
}

struct NodeCase {
  const char* name;
  MakeNode make;
  mode_t type;  // S_IFIFO, ...
  std::vector<std::string> options;
  const char* kind;  // as the message names it
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class DownloadOverNodes : public Downloads, public ::testing::WithParamInterface<NodeCase> {};

// Only a regular file or a symbolic link is ever replaced: a device, FIFO,
// socket or folder at -o is refused before anything is requested, --force
// or not, and stays as it was.
TEST_P(DownloadOverNodes, RefusedBeforeAnyRequest) {
  const NodeCase& c = GetParam();
  const std::string target = dir_.File("x.bin");
  std::string why;
  if (!c.make(target, why)) {
    ASSERT_NE(why, "") << "cannot make " << target << ": " << std::strerror(errno);
    GTEST_SKIP() << why;
  }
  struct stat before {};
  ASSERT_EQ(lstat(target.c_str(), &before), 0);
  std::vector<std::string> tail = {"-o", target};
  tail.insert(tail.end(), c.options.begin(), c.options.end());
  const e2e::Result r = RunHost(Args(File("plain"), tail), "", "", e2e::Stdout::File, 30);
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "plghost: cannot save to " + target + ": it is " + c.kind + "\n");
  EXPECT_EQ(server_.Log(), "");  // not even the link was resolved
  struct stat after {};
  ASSERT_EQ(lstat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & S_IFMT, c.type);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_FALSE(Exists(target + ".part"));
}

const NodeCase kNodeCases[] = {
    {"Fifo", MakeFifo, S_IFIFO, {"--force"}, "a FIFO"},
    {"FifoWithoutForce", MakeFifo, S_IFIFO, {}, "a FIFO"},
    {"Folder", MakeFolder, S_IFDIR, {"--force"}, "a folder"},
    {"Socket", MakeSocket, S_IFSOCK, {"--force"}, "a socket"},
    {"CharacterDevice", MakeDevice, S_IFCHR, {"--force"}, "a character device"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DownloadOverNodes, ::testing::ValuesIn(kNodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Downloads, ExistingTargetKeptBeforeAnyRequest) {
  WriteFile(dir_.File("x.bin"), "mine");
  const e2e::Result r = Download(File("plain"), {"-o", dir_.File("x.bin")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(server_.Log(), "");  // not even the link was resolved
}

struct NameCase {
  const char* path;  // of the direct link, after /dl/plain/
  const char* name;  // the file it is saved as
};

// The default name comes from the network: decoded, then made harmless.
TEST_F(Downloads, DefaultNamesAreMadeSafe) {
  const NameCase cases[] = {
      {".bashrc", "bashrc"},
      {"%2E%2E%2Fetc%2Fpasswd", "_etc_passwd"},
      {"a%1B%5B2J%0Ab%5Cc.bin", "a_[2J_b_c.bin"},
      {"", "download"},
      {"...", "download"},
      {"x.bin?name=../../evil#top", "x.bin"},
  };
  WriteFile(dir_.File(".bashrc"), "mine");
  for (const NameCase& c : cases) {
    const e2e::Result r = Download(server_.Link(std::string("/dl/plain/") + c.path), {}, dir_.folder());
    EXPECT_EQ(r.status, 0) << c.path << r.err;
    EXPECT_EQ(r.out, std::string(c.name) + "\n");
    EXPECT_TRUE(ReadFile(dir_.File(c.name)) == V1()) << c.path;
  }
  EXPECT_EQ(ReadFile(dir_.File(".bashrc")), "mine");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.folder()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".bashrc", "_etc_passwd", "a_[2J_b_c.bin", "bashrc", "download", "x.bin"}));
}

TEST_F(Downloads, DefaultNameKeptAfterResolving) {
  WriteFile(dir_.File("x.bin"), "mine");
  const e2e::Result r = Download(File("plain"), {}, dir_.folder());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "x.bin\n");
  EXPECT_EQ(r.err, "plghost: x.bin exists; kept it (--force replaces it)\n");
  EXPECT_EQ(ReadFile(dir_.File("x.bin")), "mine");
  EXPECT_EQ(FileRequests(server_.Log()), "");
}

TEST_F(Downloads, DefaultNameThatIsAFolder) {
  ASSERT_EQ(mkdir(dir_.File("x.bin").c_str(), 0700), 0);
  const e2e::Result r = Download(File("plain"), {"--force"}, dir_.folder());
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "plghost: cannot save to x.bin: it is a folder\n");
  EXPECT_EQ(FileRequests(server_.Log()), "");
}

// The default name, known only once the link is resolved: a FIFO or a
// socket there is refused before the file is requested, --force or not.
TEST_F(Downloads, DefaultNameThatIsNoFile) {
  const std::pair<MakeNode, const char*> nodes[] = {{MakeFifo, "a FIFO"}, {MakeSocket, "a socket"}};
  for (const auto& [make, kind] : nodes) {
    TempDir folder;
    std::string why;
    ASSERT_TRUE(make(folder.File("x.bin"), why)) << why;
    const e2e::Result r = RunHost(Args(File("plain"), {"--force"}), "", folder.folder(), e2e::Stdout::File, 30);
    EXPECT_FALSE(r.hung);
    EXPECT_EQ(r.status, 5) << kind;
    EXPECT_EQ(r.err, std::string("plghost: cannot save to x.bin: it is ") + kind + "\n");
    struct stat info {};
    EXPECT_TRUE(lstat(folder.File("x.bin").c_str(), &info) == 0 && !S_ISREG(info.st_mode)) << kind;
    EXPECT_FALSE(Exists(folder.File("x.bin.part"))) << kind;
  }
  EXPECT_EQ(FileRequests(server_.Log()), "");
}

// An archive written by hand may lack its last LF: the next link goes on a
// line of its own, and both are known to the next run.
TEST_F(Downloads, ArchiveWithoutFinalNewline) {
  const std::string archive = dir_.File("archive");
  WriteFile(archive, "http://old/1\r\nhttp://old/2");
  const std::string link = server_.Script({"reply " + File("plain")});
  const std::vector<std::string> tail = {"-o", dir_.File("x.bin"), "--archive", archive};
  const e2e::Result r = Download(File("plain"), tail);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(archive), "http://old/1\r\nhttp://old/2\n" + link + "\n");

  const e2e::Result again = Download(File("plain"), tail);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "plghost: " + link + ": in the archive " + archive + "; skipped\n");
  EXPECT_EQ(ReadFile(archive), "http://old/1\r\nhttp://old/2\n" + link + "\n");
  EXPECT_EQ(FileRequests(server_.Log()), "GET /dl/plain/x.bin range=- if-range=-\n");
}

// Two downloads to one target: the second is told, and touches nothing.
TEST_F(Downloads, OneDownloadPerTarget) {
  const std::string target = dir_.File("x.bin");
  const std::string part = target + ".part";
  e2e::Background first(Args(File("hold"), {"-o", target}));
  // The first has the lock once its bytes are on disk (it holds half the
  // file, then the server holds the connection).
  for (int i = 0; i < 3000 && ReadFile(part).size() < hostile::kSize / 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(ReadFile(part) == Expected(Bytes::V1Half));
  const int fd = open(part.c_str(), O_RDONLY);
  EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);  // held by the first
  close(fd);

  const e2e::Result second = Download(File("hold"), {"-o", target});
  EXPECT_EQ(second.status, 5);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "plghost: " + part + " is being written by another plghost; try again when that download has ended\n");
  EXPECT_TRUE(ReadFile(part) == Expected(Bytes::V1Half));

  kill(first.pid(), SIGINT);
  const e2e::Result ended = first.Finish();
  EXPECT_EQ(ended.status, 130);  // ended by the signal, cleanly
  EXPECT_EQ(ended.err, "plghost: interrupted\nplghost: unfinished: " + target + " (50000 bytes in " + part +
                           ")\nplghost: the same command resumes the unfinished files\n");
  EXPECT_TRUE(ReadFile(part) == Expected(Bytes::V1Half));  // kept for resuming
  EXPECT_FALSE(Exists(target));
}

}  // namespace

namespace {

// The summary with what timing decides blanked: the speed column of each
// row (the row keeps its width) and the time and speed of the totals.
std::string Steady(std::string err) {
  static const std::regex speed(" +[0-9.]+ (B|KiB|MiB|GiB)/s  ");
  std::string out;
  std::smatch m;
  while (std::regex_search(err, m, speed)) {
    out += m.prefix().str() + std::string(static_cast<size_t>(m.length()) - 2, ' ') + "  ";
    err = m.suffix().str();
  }
  out += err;
  static const std::regex totals("received in [0-9]+:[0-9]{2}:[0-9]{2}(, [0-9.]+ (B|KiB|MiB|GiB)/s)?");
  return std::regex_replace(out, totals, "received in 0:00:00");
}

// The summary as plghost prints it, for rows without their speed.
std::string Summary(const std::vector<plghost::SummaryRow>& rows, uint64_t received) {
  std::string text;
  for (const std::string& line : plghost::SummaryLines(rows, received, 0)) text += line + "\n";
  return text;
}

class RunOfLinks : public Downloads {
 protected:
  // plghost downloading one EchoP link per direct link.
  std::vector<std::string> Args(const std::vector<std::string>& directs, const std::vector<std::string>& tail) const {
    std::vector<std::string> args = {"--plugins", plugins_.folder()};
    const std::vector<std::string> resolve = server_.ResolveArgs();
    args.insert(args.end(), resolve.begin(), resolve.end());
    args.push_back("download");
    for (const std::string& direct : directs) args.push_back(Link(direct));
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  }
  std::string Link(const std::string& direct) const { return server_.Script({"reply " + direct}); }
};

struct InterruptCase {
  const char* name;
  int signal;
  const char* said;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class DownloadInterrupts : public RunOfLinks, public ::testing::WithParamInterface<InterruptCase> {};

// Ctrl-C or SIGTERM in the middle of a run: the transfers stop, the bytes
// on disk stay (an empty partial file goes), the run says what is
// unfinished and exits 130; the same command then resumes.
TEST_P(DownloadInterrupts, UnfinishedFilesResumedByTheSameCommand) {
  const InterruptCase& c = GetParam();
  const std::string a = dir_.File("a.bin"), b = dir_.File("b.bin");
  const std::vector<std::string> directs = {File("paced", "a.bin"), File("paced", "b.bin")};
  const std::vector<std::string> command = {"-P", dir_.folder(), "-j", "1"};
  e2e::Background run(Args(directs, command));
  // The second link is resolved one ahead, its partial file made, while
  // the first is on its way.
  for (int i = 0; i < 3000 && !(ReadFile(a + ".part").size() >= 20000 && Exists(b + ".part")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(Exists(b + ".part"));
  ASSERT_GE(ReadFile(a + ".part").size(), 20000u);
  EXPECT_EQ(ReadFile(b + ".part"), "");
  kill(run.pid(), c.signal);
  const e2e::Result first = run.Finish();
  EXPECT_EQ(first.status, 130);
  EXPECT_EQ(first.out, "");
  const std::string half = ReadFile(a + ".part");
  ASSERT_GT(half.size(), 0u);
  ASSERT_LT(half.size(), hostile::kSize);
  EXPECT_TRUE(half == V1().substr(0, half.size()));
  EXPECT_FALSE(Exists(b + ".part"));  // empty: removed
  EXPECT_FALSE(Exists(a));
  const std::string n = std::to_string(half.size());
  EXPECT_EQ(Steady(first.err), Summary({{"interrupted", half.size(), std::nullopt, a},
                                        {"interrupted", 0, std::nullopt, b}},
                                       half.size()) +
                                   "plghost: " + c.said + "\nplghost: unfinished: " + a + " (" + n + " bytes in " + a +
                                   ".part)\nplghost: unfinished: " + b +
                                   "\nplghost: the same command resumes the unfinished files\n");

  const e2e::Result again = RunHost(Args(directs, command));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, a + "\n" + b + "\n");
  EXPECT_EQ(Steady(again.err), "plghost: resuming " + a + " from " + n + " bytes\n" +
                                   Summary({{"saved", hostile::kSize, std::nullopt, a},
                                            {"saved", hostile::kSize, std::nullopt, b}},
                                           2 * hostile::kSize - half.size()));
  EXPECT_TRUE(ReadFile(a) == V1());
  EXPECT_TRUE(ReadFile(b) == V1());
  EXPECT_FALSE(Exists(a + ".part"));
  EXPECT_FALSE(Exists(a + ".part.meta"));
  EXPECT_NE(server_.Log().find("GET /dl/paced/a.bin range=bytes=" + n + "- if-range=\"v1\"\n"), std::string::npos)
      << server_.Log();
}

const InterruptCase kInterruptCases[] = {
    {"CtrlC", SIGINT, "interrupted"},
    {"Term", SIGTERM, "terminated"},
};

INSTANTIATE_TEST_SUITE_P(Signals, DownloadInterrupts, ::testing::ValuesIn(kInterruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Links of one run whose files would have one name: the later ones are
// numbered, all at once (-j 3), each file whole; the next run finds each
// name again and keeps the files.
TEST_F(RunOfLinks, SameNameNumberedWithinARun) {
  const std::string f = dir_.File("f.bin"), f1 = dir_.File("f.1.bin"), f2 = dir_.File("f.2.bin");
  const std::vector<std::string> directs(3, File("plain", "f.bin"));
  const std::vector<std::string> tail = {"-P", dir_.folder(), "-j", "3"};
  const std::string notes = "plghost: " + f + " is the name of an earlier link's file in this run; saving as " + f1 +
                            "\nplghost: " + f + " is the name of an earlier link's file in this run; saving as " +
                            f2 + "\n";
  const e2e::Result r = RunHost(Args(directs, tail));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, f + "\n" + f1 + "\n" + f2 + "\n");
  EXPECT_EQ(Steady(r.err), notes + Summary({{"saved", hostile::kSize, std::nullopt, f},
                                            {"saved", hostile::kSize, std::nullopt, f1},
                                            {"saved", hostile::kSize, std::nullopt, f2}},
                                           3 * hostile::kSize));
  for (const std::string& path : {f, f1, f2}) {
    EXPECT_TRUE(ReadFile(path) == V1()) << path;
    EXPECT_FALSE(Exists(path + ".part")) << path;
  }

  const e2e::Result again = RunHost(Args(directs, tail));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, f + "\n" + f1 + "\n" + f2 + "\n");
  // Each link's note comes as it is resolved, its report's after it.
  const auto kept = [](const std::string& path) { return "plghost: " + path + " exists; kept it (--force replaces it)\n"; };
  const std::string renamed = "plghost: " + f + " is the name of an earlier link's file in this run; saving as ";
  EXPECT_EQ(Steady(again.err), kept(f) + renamed + f1 + "\n" + kept(f1) + renamed + f2 + "\n" + kept(f2) +
                                   Summary({{"kept", hostile::kSize, std::nullopt, f},
                                            {"kept", hostile::kSize, std::nullopt, f1},
                                            {"kept", hostile::kSize, std::nullopt, f2}},
                                           0));
  std::string three;
  for (int i = 0; i < 3; ++i) three += "GET /dl/plain/f.bin range=- if-range=-\n";
  EXPECT_EQ(FileRequests(server_.Log()), three);  // the second run requests nothing
}

// A file already there is kept, reported as "kept", and goes into the
// archive, so that the next run skips its link without resolving it.
TEST_F(RunOfLinks, KeptFilesReportedAndArchived) {
  WriteFile(dir_.File("x.bin"), "mine");
  const std::string archive = dir_.File("archive");
  const std::string x = dir_.File("x.bin"), y = dir_.File("y.bin");
  const std::vector<std::string> directs = {File("plain", "x.bin"), File("plain", "y.bin")};
  const std::vector<std::string> tail = {"-P", dir_.folder(), "--archive", archive};
  std::vector<std::string> args = Args(directs, tail);
  args.insert(args.begin(), "--json");
  const e2e::Result r = RunHost(args);
  EXPECT_EQ(r.status, 0);
  const std::vector<nlohmann::json> lines = e2e::JsonLines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["result"], "kept");
  EXPECT_EQ(lines[0]["exit"], 0);
  EXPECT_EQ(lines[0]["file"], x);
  EXPECT_EQ(lines[0]["bytes"], 4);
  EXPECT_EQ(lines[1]["result"], "direct");
  EXPECT_EQ(lines[1]["bytes"], hostile::kSize);
  EXPECT_EQ(Steady(r.err), "plghost: " + x + " exists; kept it (--force replaces it)\n" +
                               Summary({{"kept", 4, std::nullopt, x}, {"saved", hostile::kSize, std::nullopt, y}},
                                       hostile::kSize));
  EXPECT_EQ(ReadFile(x), "mine");
  EXPECT_EQ(ReadFile(archive), Link(directs[0]) + "\n" + Link(directs[1]) + "\n");

  const std::string log = server_.Log();
  const e2e::Result again = RunHost(args);
  EXPECT_EQ(again.status, 0);
  for (const nlohmann::json& line : e2e::JsonLines(again.out)) EXPECT_EQ(line["result"], "skipped");
  EXPECT_EQ(server_.Log(), log);  // not a request

  // With -o the file is found before the link is resolved.
  const std::string own = dir_.File("own");
  WriteFile(own, "mine too");
  const std::string lone = Link(File("plain", "z.bin"));
  std::vector<std::string> one = {"--json", "--plugins", plugins_.folder()};
  const std::vector<std::string> resolve = server_.ResolveArgs();
  one.insert(one.end(), resolve.begin(), resolve.end());
  one.insert(one.end(), {"download", lone, "-o", own, "--archive", archive});
  const e2e::Result single = RunHost(one);
  EXPECT_EQ(single.status, 0);
  EXPECT_EQ(e2e::JsonLines(single.out).at(0)["result"], "kept");
  EXPECT_EQ(ReadFile(archive), Link(directs[0]) + "\n" + Link(directs[1]) + "\n" + lone + "\n");
  EXPECT_EQ(server_.Log(), log);
}

}  // namespace
