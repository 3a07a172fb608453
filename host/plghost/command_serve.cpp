// plghost serve: the download service. The queue lives in SQLite; the API
// (serve_api, serve_http) takes links and changes from its clients on
// threads of cpp-httplib; this thread alone calls the plug-ins: it takes
// the next queued link, resolves it, and hands its file to the downloader.
#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "commands.h"
#include "disk.h"
#include "download_root.h"
#include "hooks.h"
#include "interrupt.h"
#include "json_text.h"
#include "output.h"
#include "private_file.h"
#include "progress.h"
#include "serve_http.h"
#include "token.h"

namespace plghost {

std::string ParseListen(const std::string& text, std::string& address, int& port) {
  const std::string why = "ADDR:PORT, such as 127.0.0.1:6464 or [::1]:6464, not \"" + text + "\"";
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return why;
  address = text.substr(0, colon);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  const std::string digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return why;
  // With at most five digits, stoi cannot overflow here.
  port = std::stoi(digits);
  if (port > 65535) return why;
  if (address != "localhost" && !IpAddress(address)) return why;
  if (address == "localhost") address = "127.0.0.1";
  return {};
}

// Any 127.x.x.x IPv4 address counts as loopback; for IPv6 only the exact text "::1" does.
bool IsLoopback(const std::string& address) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) return bytes[0] == 127;
  return address == "::1";
}

namespace {

void Log(const std::string& line) { Error("serve: " + line); }

// Serves the API's threads and runs the worker. changed_ and ended_ are shared under mutex_, and
// wake_ rouses the worker when they change. order_ keeps each queue write together with its
// published event. active_ is read and written only by the worker.
class Service final : public ApiBackend {
 public:
  Service(const Setup& setup, const ServeArgs& args, Loaded& loaded, Failover& failover, Queue& queue,
          DownloadRoot& root, EventHub& hub, HookRunner& hooks, Archive* archive)
      : setup_(setup),
        args_(args),
        loaded_(loaded),
        failover_(failover),
        queue_(queue),
        root_(root),
        hub_(hub),
        hooks_(hooks),
        archive_(archive),
        downloader_(WithWakeUp(args.options)) {
    // The plug-ins are loaded before the service exists, so their JSON is built once here and
    // Plugins() returns the same text on each call.
    nlohmann::ordered_json plugins = nlohmann::ordered_json::array();
    for (const auto& p : loaded_.plugins) {
      const PluginInfo info = InfoOf(*p);
      plugins.push_back({{"name", info.name}, {"version", info.version}, {"hosts", info.hosts}, {"about", info.about},
                         {"options_dialog", info.dialog}});
    }
    plugins_json_ = JsonText(plugins);
  }

  // ApiBackend: called from the server's threads.
  std::string CheckLink(const std::string& link) override {
    // The same parse and plug-in choice as ResolveOne, but without a request; an empty result
    // means the link is accepted.
    std::string why;
    const std::optional<LinkParts> parts = ParseLink(link, &why);
    if (!parts) return "not a link (" + why + ")";
    if (!PickPlugin(loaded_.plugins, *parts, setup_.only_plugin)) return "no plug-in serves this link";
    return {};
  }
  std::string MakeFolder(const std::string& folder) override {
    std::string error;
    // Only the error matters: the descriptor is closed at once.
    const int fd = root_.OpenFolder(folder, true, error);
    if (fd >= 0) close(fd);
    return error;
  }
  // A row with no file name yet has nothing on disk, so the result is an empty error.
  std::string RemoveFile(const QueueRow& row) override { return row.file.empty() ? "" : root_.RemoveFile(row.file); }
  // Called after a client's change to a row. It publishes the row, or its removal when the row is
  // gone, then queues the id for Reconcile and wakes the worker.
  void Changed(int64_t id) override {
    {
      // Read and told under the lock the worker holds from a change of its
      // own to its event, so that a link's events come in the order of its
      // changes.
      std::lock_guard<std::mutex> order(order_);
      const std::optional<QueueRow> row = queue_.Get(id);
      if (row) Publish(*row);
      else hub_.PublishRemoved(id);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      changed_.insert(id);
    }
    wake_.notify_all();
  }
  // The downloader's progress is matched to the row by job index equal to row id. It fills the
  // row's bytes and its total when known, and returns the speed, or 0 when the row is not
  // downloading or has no entry.
  double Live(QueueRow& row) override {
    if (row.state != LinkState::Downloading) return 0;
    for (const DownloadProgress& p : downloader_.Progress())
      if (static_cast<int64_t>(p.index) == row.id) {
        row.bytes = static_cast<int64_t>(p.done);
        if (p.total > 0) row.total = static_cast<int64_t>(p.total);
        return p.speed.value_or(0);
      }
    return 0;
  }
  std::string Plugins() override { return plugins_json_; }
  std::string Accounts() override {
    // A state file of its own: the worker's is the worker's.
    std::string error;
    // A --state path is used when given, and chosen tells Open so. When the file cannot open, the
    // answer is an empty array.
    const bool chosen = !setup_.state_path.empty();
    std::optional<StateFile> state = StateFile::Open(chosen ? setup_.state_path : DefaultStatePath(), chosen, error);
    nlohmann::ordered_json views = nlohmann::ordered_json::array();
    if (!state) return JsonText(views);
    const double now = Now();
    for (const auto& p : loaded_.plugins) views.push_back(AccountsJson(ViewOfAccounts(setup_.pacing, *p, *state, now)));
    return JsonText(views);
  }
  double TotalSpeed() override {
    double total = 0;
    for (const DownloadProgress& p : downloader_.Progress()) total += p.speed.value_or(0);
    return total;
  }

  // The worker, on the thread that loaded the plug-ins, until an interrupt.
  void Run() {
    // Each pass collects ended downloads, cancels paused or removed ones, publishes progress, then
    // starts a link while Pending() <= jobs. With jobs 2, a third link is resolved while two files
    // download. A started link loops at once; otherwise the worker waits.
    while (!Interrupted()) {
      Collect();
      Reconcile();
      PublishProgress();
      // One link resolved ahead of the downloads under way, as download does.
      if (downloader_.Pending() <= static_cast<size_t>(args_.options.jobs) && StartNext()) continue;
      std::unique_lock<std::mutex> lock(mutex_);
      // The 250 ms limit keeps progress and the interrupt check going when nothing wakes the
      // worker. ended_ is cleared here; changed_ is left for Reconcile to drain.
      wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return !changed_.empty() || ended_; });
      ended_ = false;
    }
    // The downloader stops its transfers on the interrupt: their rows go
    // back to the queue, and the next start resumes their partial files.
    for (int i = 0; i < 100 && downloader_.Pending() > 0; ++i) {
      Collect();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  // The download options, with a wake-up of the worker when a download ends.
  DownloadOptions WithWakeUp(DownloadOptions options) {
    // Sets ended_ under mutex_ so that the wait's predicate sees it, then wakes the worker.
    options.on_done = [this] {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
      }
      wake_.notify_all();
    };
    return options;
  }

  void Publish(const QueueRow& row) { hub_.Publish(LinkJson(row, 0), false); }

  // A row's end: its state written (when still `from`), its event, its hook.
  void End(QueueRow& row, LinkState from, LinkState state, const std::string& result, const std::string& message) {
    // The fields change in memory first. When queue_.Update refuses the write, End returns with no
    // event, archive entry, hook or log.
    row.state = state;
    row.result = result;
    row.message = message;
    row.finished = Now();
    {
      std::lock_guard<std::mutex> order(order_);
      if (!queue_.Update(row, from)) return;
      Publish(row);
    }
    const bool ok = state == LinkState::Done;
    // Only Done rows go into the archive, and those include skipped and kept links.
    if (ok && archive_)
      if (const std::string error = archive_->Add(row.link); !error.empty()) Log(error);
    HookEvent event;
    event.id = row.id;
    // The hook gets the path under the download root, or an empty one when no file was named.
    event.file = row.file.empty() ? "" : root_.path() + "/" + row.file;
    event.link = row.link;
    event.plugin = row.plugin;
    if (row.bytes) event.bytes = static_cast<uint64_t>(*row.bytes);
    event.result = row.result;
    event.message = row.message;
    hooks_.Finished(std::move(event), ok);
    Log(Visible(row.link) + ": " + (ok ? "done, " + Visible(row.file) : result + (message.empty() ? "" : ": " + OneLine(message))));
  }

  // Returns false only when nothing is queued or an interrupt cut the resolve short; true tells
  // Run to loop again without waiting. Claim's row is published under order_ as it is taken.
  bool StartNext() {
    std::optional<QueueRow> claimed;
    {
      std::lock_guard<std::mutex> order(order_);
      claimed = queue_.Claim();
      if (!claimed) return false;
      Publish(*claimed);
    }
    QueueRow row = *claimed;
    if (archive_ && archive_->Has(row.link)) {
      End(row, LinkState::Resolving, LinkState::Done, "skipped", "in the archive");
      return true;
    }
    Resolved resolved = ResolveOne(setup_, loaded_, failover_, row.link);
    // The row goes from Resolving back to Queued.
    if (Interrupted()) {  // cut short by the stop: asked again at the next start
      row.state = LinkState::Queued;
      queue_.Update(row, LinkState::Resolving);
      return false;
    }
    const LinkReport& report = resolved.report;
    row.plugin = report.plugin;
    // Tries add up over each time the row is claimed.
    row.tries += report.tries;
    row.account = report.account;
    if (!resolved.plugin) {
      End(row, LinkState::Resolving, LinkState::Failed, ResultText(report.result), report.message);
      return true;
    }
    std::string error;
    const int folder = root_.OpenFolder(row.folder, true, error);
    if (folder < 0) {
      End(row, LinkState::Resolving, LinkState::Failed, ResultText(LinkResult::TransferFailed),
          "cannot save to " + row.folder + ": " + error);
      return true;
    }
    // A name of another link's file is never taken: the later link's file
    // is numbered, as in a download run.
    const std::string prefix = row.folder.empty() ? "" : row.folder + "/";
    const std::string wanted = FileNameOf(report.direct);
    std::string name = wanted;
    // The queue is asked with this row's id. n counts up from 1 until NumberedName(wanted, n, ...)
    // gives a name the queue does not report as taken.
    for (unsigned n = 1; queue_.FileTaken(prefix + name, row.id); ++n) name = NumberedName(wanted, n, kMaxFileName);
    row.file = prefix + name;
    auto part = std::make_unique<PartFile>();
    bool kept = false;
    // Replace is off, so an existing target is kept rather than downloaded again.
    error = part->OpenIn(folder, root_.path() + "/" + row.file, false, kept);
    if (!error.empty()) {
      End(row, LinkState::Resolving, LinkState::Failed, ResultText(LinkResult::TransferFailed), error);
      return true;
    }
    if (kept) {
      // The bytes are the kept file's size, or empty when FileSize gives none.
      row.bytes = FileSize(root_.path() + "/" + row.file).has_value()
                      ? std::optional<int64_t>(static_cast<int64_t>(*FileSize(root_.path() + "/" + row.file)))
                      : std::nullopt;
      End(row, LinkState::Resolving, LinkState::Done, ResultText(LinkResult::Kept), "");
      return true;
    }
    row.state = LinkState::Downloading;
    // A resumed partial file starts its progress at its current size.
    row.bytes = static_cast<int64_t>(part->size());
    {
      std::lock_guard<std::mutex> order(order_);
      // When the row has left Resolving, the part file is dropped and nothing is submitted.
      if (!queue_.Update(row, LinkState::Resolving)) return true;  // paused or removed meanwhile
      Publish(row);
    }
    DownloadJob job;
    // The row id is the job index; Collect, Live, Reconcile and PublishProgress find the row by
    // it.
    job.index = static_cast<size_t>(row.id);
    job.url = report.direct;
    job.output = root_.path() + "/" + row.file;
    job.part = std::move(part);
    job.config = resolved.plugin->session->config();
    job.cookies = resolved.plugin->session->cookies();
    downloader_.Submit(std::move(job));
    // Recorded so that Reconcile cancels only transfers under way.
    active_.insert(row.id);
    return true;
  }

  void Collect() {
    // Does not wait. The row is read again because a client may have changed or removed it.
    for (const DownloadDone& done : downloader_.Collect(false)) {
      active_.erase(static_cast<int64_t>(done.index));
      std::optional<QueueRow> row = queue_.Get(static_cast<int64_t>(done.index));
      if (!row) continue;  // removed
      row->bytes = static_cast<int64_t>(done.bytes);
      if (done.interrupted) {
        row->state = LinkState::Queued;
        // Back to Queued with its bytes, so the next start resumes it.
        queue_.Update(*row, LinkState::Downloading);
      } else if (done.cancelled) {
        // The row's current state is used as `from`, so the state a client set stays and only the
        // bytes are written.
        queue_.Update(*row, row->state);  // paused: only its bytes
      } else if (done.error.empty()) {
        // A finished file's total is its received size.
        row->total = row->bytes;
        End(*row, LinkState::Downloading, LinkState::Done, ResultText(LinkResult::Direct), "");
      } else {
        End(*row, LinkState::Downloading, LinkState::Failed, ResultText(LinkResult::TransferFailed), done.error);
      }
    }
  }

  // Links the clients changed: a download stops when its link was paused
  // or removed.
  void Reconcile() {
    // The swap takes every id at once and leaves changed_ empty for the API's threads.
    std::set<int64_t> changed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      changed.swap(changed_);
    }
    if (changed.empty()) return;
    for (const int64_t id : changed) {
      if (!active_.count(id)) continue;  // only a download under way is stopped
      const std::optional<QueueRow> row = queue_.Get(id);
      // The transfer is cancelled when its row is gone or no longer Downloading.
      if (!row || row->state != LinkState::Downloading) downloader_.Cancel(static_cast<size_t>(id));
    }
  }

  void PublishProgress() {
    const auto now = std::chrono::steady_clock::now();
    // Progress events go out at most every 250 ms.
    if (now - last_progress_ < std::chrono::milliseconds(250)) return;
    last_progress_ = now;
    for (const DownloadProgress& p : downloader_.Progress()) {
      // Locked per row, so clients' changes can run between rows.
      std::lock_guard<std::mutex> order(order_);
      std::optional<QueueRow> row = queue_.Get(static_cast<int64_t>(p.index));
      if (!row || row->state != LinkState::Downloading) continue;
      row->bytes = static_cast<int64_t>(p.done);
      if (p.total > 0) row->total = static_cast<int64_t>(p.total);
      hub_.Publish(LinkJson(*row, p.speed.value_or(0)), true);
    }
  }

  const Setup& setup_;
  const ServeArgs& args_;
  Loaded& loaded_;
  Failover& failover_;
  Queue& queue_;
  DownloadRoot& root_;
  EventHub& hub_;
  HookRunner& hooks_;
  Archive* archive_;
  Downloader downloader_;
  std::string plugins_json_;
  std::mutex order_;  // a change of a link and its event, together
  // Guards changed_ and ended_ for wake_.
  std::mutex mutex_;
  std::condition_variable wake_;
  // Ids from Changed, drained by Reconcile.
  std::set<int64_t> changed_;
  bool ended_ = false;  // a download ended since the worker last looked
  std::set<int64_t> active_;  // the worker's: links handed to the downloader and not yet collected
  // Starts at the clock's epoch, so the first PublishProgress publishes at once.
  std::chrono::steady_clock::time_point last_progress_{};
};

}  // namespace

// Checks the listen address, the download folder, the token, the archive, the state file, the
// queue and the plug-ins in turn, and exits Usage at the first failure. It then binds, runs the
// HTTP server on its own thread and the worker on this one until an interrupt, stops the server,
// and exits Ok.
int Serve(const Setup& setup, ServeArgs& args) {
  std::string address;
  int port = 0;
  if (const std::string why = ParseListen(args.listen, address, port); !why.empty()) {
    Error("--listen: " + why);
    return Code(Exit::Usage);
  }
  // The check uses the parsed address, so "localhost" counts as loopback.
  if (!IsLoopback(address) && !args.listen_any) {
    Error("--listen " + args.listen + " is reachable from other machines; give --listen-any as well to mean it");
    return Code(Exit::Usage);
  }
  DownloadRoot root;
  if (const std::string error = root.Open(args.folder.empty() ? "." : args.folder); !error.empty()) {
    Error(error);
    return Code(Exit::Usage);
  }
  std::string token;
  if (const std::string error = LoadToken(args.token_path.empty() ? DefaultTokenPath() : args.token_path, token);
      !error.empty()) {
    Error("cannot keep the service's token: " + error);
    return Code(Exit::Usage);
  }
  Archive archive;
  if (!args.archive.empty())
    if (const std::string error = archive.Open(args.archive); !error.empty()) {
      Error(error);
      return Code(Exit::Usage);
    }
  std::optional<StateFile> state = OpenState(setup);
  if (!state) return Code(Exit::Usage);
  const std::string queue_path = args.queue_path.empty() ? DefaultQueuePath() : args.queue_path;
  // An empty default path means HOME is unset or not absolute.
  if (queue_path.empty()) {
    Error("no HOME, or not an absolute one: name the queue with --queue");
    return Code(Exit::Usage);
  }
  MakeFolders(queue_path);
  std::optional<Queue> queue;
  // The Queue constructor throws when it cannot open; the message ends the run with a Usage exit.
  try {
    queue.emplace(queue_path);
  } catch (const std::exception& e) {
    Error(e.what());
    return Code(Exit::Usage);
  }
  Loaded loaded(setup.host);
  if (loaded.failed) return Code(Exit::Usage);
  Failover failover(*state, setup.pacing);
  CatchInterrupts();
  HookRunner hooks(setup.hooks.on_complete, setup.hooks.on_error, setup.hooks.timeout, Log);
  EventHub hub;
  HttpLimits limits;
  ServeHttp http(hub, limits, Log);
  if (const std::string error = http.Bind(address, port); !error.empty()) {
    Error(error);
    return Code(Exit::Usage);
  }
  ApiConfig config;
  config.token = token;
  config.version = PLGHOST_VERSION;
  // Uses the port the bound server reports rather than the parsed one.
  AllowHosts(config, address, http.port(), args.allow_hosts);
  // Without --archive the pointer is null, and Service skips the archive steps.
  Service service(setup, args, loaded, failover, *queue, root, hub, hooks, args.archive.empty() ? nullptr : &archive);
  Api api(config, *queue, service);
  std::thread server([&] {
    if (!http.Run(api)) Log("the server stopped");
  });
  // A stop asked before the server runs would be lost.
  if (!http.WaitRunning()) Log("the server did not start");
  if (!IsLoopback(address)) Log("listening on " + args.listen + ", reachable from other machines (--listen-any)");
  // An IPv6 address is bracketed so that the URL stays valid.
  Log("listening on http://" + (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
      std::to_string(http.port()) + "/ (the token: plghost token); downloads go to " + root.path());
  if (queue->recovered() > 0) Log(std::to_string(queue->recovered()) + " links left under way go on from where they were");
  // Blocks this thread until an interrupt.
  service.Run();
  Log(InterruptSignal() == SIGTERM ? "terminated; partial files kept" : "interrupted; partial files kept");
  // The server stops only after the worker has ended, and its thread is joined before the locals
  // it uses go away.
  http.Stop();
  server.join();
  return Code(Exit::Ok);
}

}  // namespace plghost
