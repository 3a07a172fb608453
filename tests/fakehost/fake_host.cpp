/*
 * Stands in for the host of a plug-in: one process-wide Host records every service call as a Call
 * holding its name and string arguments, and answers GET, POST and HEAD transfers from answers
 * keyed by method and URL, handing bodies to the plug-in's page sink under the chosen sink mode.
 * Plugin loads a .plg library, resolves its exports and, in Init, passes the service functions,
 * any of which a test can make null by naming it in null_services before Init. Since every service
 * writes into the same Host, tests Reset it between cases; LinkRequest loads, inits, clears the
 * calls and then requests a link. File helpers list, test and lock down files on both platforms.
 */
#include "fake_host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "account_facts.h"
#include "list.h"

namespace fake {

#define PLG_NAME_ENTRY(name, dialog) #name,
// Built from the PLG_PLUGINS list macro, turning each name into a string.
const std::vector<const char*> kAllPlugins = {PLG_PLUGINS(PLG_NAME_ENTRY)};
#undef PLG_NAME_ENTRY

// Looks the name up in the same list; a name not in it gets false.
bool HasDialog(const std::string& plugin) {
#define PLG_DIALOG_ENTRY(name, dialog) \
  if (plugin == #name) return dialog;
  PLG_PLUGINS(PLG_DIALOG_ENTRY)
#undef PLG_DIALOG_ENTRY
  return false;
}

// Each argument is quoted, printable ASCII as it is and any other byte as \xHH; past 200 bytes it
// is cut and "..." follows the closing quote.
void PrintTo(const Call& call, std::ostream* os) {
  constexpr size_t kShown = 200;
  *os << call.service << "(";
  for (size_t i = 0; i < call.args.size(); ++i) {
    const std::string& arg = call.args[i];
    *os << (i ? ", \"" : "\"");
    for (size_t k = 0; k < arg.size() && k < kShown; ++k) {
      const unsigned char c = static_cast<unsigned char>(arg[k]);
      if (c >= 32 && c < 127) {
        *os << c;
      } else {
        // High nibble then low nibble: byte 255 prints as \xFF, a newline as \x0A.
        static const char kHex[] = "0123456789ABCDEF";
        *os << "\\x" << kHex[c >> 4] << kHex[c & 15];
      }
    }
    *os << (arg.size() > kShown ? "\"..." : "\"");
  }
  *os << ")";
}

Host& TheHost() {
  // A function-local static, so every service function and every test share this one host.
  static Host host;
  return host;
}

// Swaps in a default-constructed Host, dropping answers, calls, modes and null services together.
void Host::Reset() { *this = Host(); }

// The outer loop walks the calls, so the result keeps call order whatever order the services are
// named in.
std::vector<Call> Host::CallsOf(std::initializer_list<const char*> services) const {
  std::vector<Call> out;
  for (const auto& c : calls)
    for (const char* s : services)
      if (c.service == s) out.push_back(c);
  return out;
}

std::vector<std::string> Host::Replies() const {
  std::vector<std::string> out;
  for (const auto& c : CallsOf({"HostReply"})) out.push_back(c.args[0]);
  return out;
}

std::vector<std::string> Host::Logs() const {
  std::vector<std::string> out;
  for (const auto& c : CallsOf({"HostLog"})) out.push_back(c.args[0]);
  return out;
}

// True when any HostPost data argument contains the text anywhere, not only as a whole.
bool Host::Posted(const std::string& text) const {
  for (const auto& c : CallsOf({"HostPost"}))
    if (c.args[1].find(text) != std::string::npos) return true;
  return false;
}

#if defined(__i386__)
int CallMeasuringStack(void* fn, const uint32_t* args, int count) {
  int delta;
  // Pushes the arguments last to first, calls, and reports how far the stack
  // pointer moved: zero when the callee removed exactly its arguments. ebx
  // and esi survive the call (callee-saved); edi keeps the stack pointer.
  asm volatile(
      "mov %%esp, %%edi\n\t"
      "mov %[count], %%ecx\n\t"
      "1:\n\t"
      "test %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "push -4(%%esi,%%ecx,4)\n\t"
      "dec %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%ebx\n\t"
      "mov %%esp, %%eax\n\t"
      "sub %%edi, %%eax\n\t"
      "mov %%edi, %%esp\n\t"
      : "=a"(delta), "+S"(args), "+b"(fn)
      : [count] "m"(count)
      : "ecx", "edx", "edi", "memory", "cc");
  // Stack after minus stack before: with one argument left behind by the callee, delta is -4; the
  // stack pointer is restored from edi either way.
  return delta;
}
#endif

namespace {

// A null pointer becomes "<null>", so records and answer lookups never build a string from null.
std::string Text(const char* s) { return s ? s : "<null>"; }

// Appended in the order the plug-in calls, which is the order tests compare.
void Record(const char* service, std::vector<std::string> args) {
  TheHost().calls.push_back(Call{service, std::move(args)});
}

void CallSink(PageSinkFn sink, const char* text) {
#if defined(__i386__)
  // The sink must remove its one argument itself, as the host expects.
  const uint32_t arg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
  if (CallMeasuringStack(reinterpret_cast<void*>(sink), &arg, 1) != 0) ++TheHost().stack_faults;
#else
  sink(text);
#endif
}

// Never skips the sink entirely; Twice hands it a dummy text first, so the sink runs twice and the
// real text comes last.
void Deliver(PageSinkFn sink, const std::string& text) {
  Host& h = TheHost();
  if (h.sink_mode == SinkMode::Never) return;
  if (h.sink_mode == SinkMode::Twice) CallSink(sink, "an earlier text");
  CallSink(sink, text.c_str());
}

// An unregistered method and URL pair gets a default Answer; its headers are kept for a later
// GetHeaders call.
void Transfer(const char* method, const char* url, PageSinkFn sink) {
  Host& h = TheHost();
  const auto it = h.answers.find({method, Text(url)});
  const Answer answer = it == h.answers.end() ? Answer{} : it->second;
  h.last_headers = answer.headers;
  Deliver(sink, answer.body);
}

// The call is recorded before the transfer, so it comes ahead of anything the sink triggers.
void PLG_CALL HostGet(const char* url, PageSinkFn sink) {
  Record("HostGet", {Text(url)});
  Transfer("GET", url, sink);
}

void PLG_CALL HostPost(const char* url, const char* data, PageSinkFn sink) {
  Record("HostPost", {Text(url), Text(data)});
  Transfer("POST", url, sink);
}

void PLG_CALL HTTPHead(const char* url, PageSinkFn sink) {
  Record("HTTPHead", {Text(url)});
  Transfer("HEAD", url, sink);
}

// Hands over the headers of the most recent transfer, whatever its method.
void PLG_CALL GetHeaders(PageSinkFn sink) {
  Record("GetHeaders", {});
  Deliver(sink, TheHost().last_headers);
}

void PLG_CALL HostLog(const char* text) { Record("HostLog", {Text(text)}); }
void PLG_CALL HostSaveFile(const char* path, const char* text) {
  Record("HostSaveFile", {Text(path), Text(text)});
}
void PLG_CALL HostReply(const char* text) { Record("HostReply", {Text(text)}); }
void PLG_CALL ShowMsg(const char* text, int32_t flag) {
  Record("ShowMsg", {Text(text), std::to_string(flag)});
}
// Answers the dialog with the options_reply the test set beforehand.
void PLG_CALL SimpleOptions(const char* dialog, PageSinkFn sink) {
  Record("SimpleOptions", {Text(dialog)});
  Deliver(sink, TheHost().options_reply);
}
void PLG_CALL RelocationMode(int32_t follow) { Record("RelocationMode", {std::to_string(follow)}); }
void PLG_CALL WaitTime(int32_t seconds) { Record("WaitTime", {std::to_string(seconds)}); }
void PLG_CALL SetCookie(const char* cookie, int32_t flag) {
  Record("SetCookie", {Text(cookie), std::to_string(flag)});
}

bool IsNull(const char* name) { return TheHost().null_services.count(name) != 0; }

// Every lookup is recorded, even one that then gets null; names in null_services or outside
// PLG_NAMED_SERVICES get nullptr, and the static_cast checks each offered function against its
// declared signature.
void* PLG_CALL HostGetProc(const char* name) {
  Record("HostGetProc", {Text(name)});
  const std::string n = Text(name);
  if (IsNull(n.c_str())) return nullptr;
#define FAKE_OFFER(service) \
  if (n == #service) return reinterpret_cast<void*>(static_cast<service##Fn>(&service));
  PLG_NAMED_SERVICES(FAKE_OFFER)
#undef FAKE_OFFER
  return nullptr;
}

template <class Fn>
Fn Unless(const char* name, Fn fn) {
  return IsNull(name) ? nullptr : fn;
}

}  // namespace

#if defined(_WIN32)

namespace {

// Takes the program's path, cuts it after the last separator and climbs two folders; with no
// separator the folder part becomes empty.
std::string PluginsDir() {
  // The test program lives two folders below the build's Plugins folder.
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string dir(exe, n);
  dir.resize(dir.find_last_of("\\/") + 1);
  return dir + "..\\..\\Plugins\\";
}

}  // namespace

// Throws with the full path when loading fails, then resolves the exports.
Plugin::Plugin(const std::string& name) {
  const std::string path = PluginsDir() + name + ".plg";
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (!handle_) throw std::runtime_error("LoadLibrary failed: " + path);
  Resolve(name);
}

Plugin::~Plugin() { FreeLibrary(reinterpret_cast<HMODULE>(handle_)); }

void* Plugin::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string n = found.cFileName;
    if (n != "." && n != "..") names.push_back(n);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

void MakeReadOnly(const std::string& path) { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY); }

#else

Plugin::Plugin(const std::string& name) {
  const std::string path = std::string(PLUGINS_DIR) + "/" + name + ".plg";
  // RTLD_NOW resolves every symbol at load time, so a missing one fails here rather than on first
  // call.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("dlopen: ") + dlerror());
  Resolve(name);
}

Plugin::~Plugin() { dlclose(handle_); }

// Yields null for an export the plug-in lacks.
void* Plugin::Symbol(const char* name) const { return dlsym(handle_, name); }

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void MakeReadOnly(const std::string& path) { chmod(path.c_str(), 0444); }

// Sorted and without "." and ".."; a folder that cannot be opened gives an empty list.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

#endif

// Init, destroy and about are required; options and link may stay null.
void Plugin::Resolve(const std::string& name) {
  init_ = reinterpret_cast<PlgInitFn>(Symbol("PlgInit"));
  destroy_ = reinterpret_cast<PlgVoidFn>(Symbol("PlgDestroy"));
  about_ = reinterpret_cast<PlgVoidFn>(Symbol("PlgGetAbout"));
  options_ = reinterpret_cast<PlgVoidFn>(Symbol("PlgGetOptions"));
  link_ = reinterpret_cast<PlgGetDirectLinkFn>(Symbol("PlgGetDirectLink"));
  if (!init_ || !destroy_ || !about_) throw std::runtime_error(name + ": exports missing");
}

// Fills the slots in the order of PLG_INIT_SERVICES; the caller's array must have room for six.
void Services(void* out[6]) {
  int i = 0;
#define FAKE_INIT(service) out[i++] = reinterpret_cast<void*>(Unless(#service, static_cast<service##Fn>(&service)));
  PLG_INIT_SERVICES(FAKE_INIT)
#undef FAKE_INIT
}

// Each service passes through Unless, so one named in null_services reaches the plug-in as a null
// pointer.
void Plugin::Init(uint32_t debug_flag, const char* plugin_dir) {
  init_(Unless("HostGet", &HostGet), Unless("HostPost", &HostPost), Unless("HostLog", &HostLog),
        Unless("HostGetProc", &HostGetProc), Unless("HostSaveFile", &HostSaveFile),
        Unless("HostReply", &HostReply), debug_flag, plugin_dir);
}

std::string AccountFile(const std::string& plugin) { return account_facts::AccountFileName(plugin); }

// The lock file shares the account file's stem with the .lck ending.
std::string LockFile(const std::string& plugin) { return account_facts::AccountStem(plugin) + ".lck"; }

// A single entry line ended with CRLF and no counter line.
void WriteAccount(const TempDir& dir, const std::string& plugin, const std::string& entry) {
  WriteFile(dir.File(AccountFile(plugin)), entry + "\r\n");
}

std::vector<Call> LinkRequest(const std::string& plugin, const TempDir& dir, const std::string& link,
                              uint32_t debug_flag) {
  Plugin loaded(plugin);
  loaded.Init(debug_flag, dir.path().c_str());
  // Cleared after Init, so the returned calls are only those of the request.
  TheHost().calls.clear();
  loaded.GetDirectLink(link.c_str());
  return TheHost().calls;
}

}  // namespace fake
