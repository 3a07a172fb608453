#include "dialog.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iterator>
#include <istream>
#include <ostream>

#include "output.h"
#include "protocol.h"

namespace plghost {

namespace {

// The terminal's settings from before the echo went off, for the signal
// handlers below: a signal that ends us must not leave the echo off.
termios g_saved_terminal{};
volatile sig_atomic_t g_echo_off = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndEnd(int signal_number) {
  if (g_echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
  // The handler was reset to the default action on entry (SA_RESETHAND):
  // raised again, the signal ends the process as it would have.
  raise(signal_number);
}

// Turns the terminal's echo off for its lifetime, and back on when a signal
// ends the process meanwhile.
class NoEcho {
 public:
  explicit NoEcho(bool active) {
    if (!active || tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
    struct sigaction action {};
    action.sa_handler = &RestoreAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);  // ignored stays ignored
    }
    termios quiet = g_saved_terminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    g_echo_off = 1;
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (!active_) Release();
  }
  ~NoEcho() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    Release();
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  void Release() {
    g_echo_off = 0;
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }

  struct sigaction previous_[std::size(kEndingSignals)] {};
  bool active_ = false;
};

// Shows the prompt and reads one answer line; false at the end of the input.
// For a secret the echo goes off before the prompt shows, so nothing typed
// after it can appear.
bool ReadAnswer(std::istream& in, std::ostream& out, bool tty, bool secret, const std::string& prompt,
                std::string& answer) {
  bool got = false;
  {
    NoEcho quiet(tty && secret);
    out << prompt;
    out.flush();
    got = static_cast<bool>(std::getline(in, answer));
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  // Piped answers are not echoed: end the prompt's line ourselves.
  if (!tty) out << '\n';
  return got;
}

// Why an answer cannot go into the account file, or "". The file holds an
// entry a line, login and password split at the first ":", so a login with
// ":" would come back as another login and password.
std::string Refusal(const DialogItem& item, const std::string& label, const std::string& answer) {
  if (answer.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return "An answer cannot hold CR, LF or NUL bytes.";
  std::string name = item.name;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (name.starts_with("login") && answer.find(':') != std::string::npos)
    return label + " cannot hold \":\", which separates the login from the password in the account file.";
  return {};
}

}  // namespace

std::optional<std::string> RunDialog(std::string_view description, std::istream& in,
                                     std::ostream& out, bool tty) {
  std::vector<DialogItem> items = ParseDialog(description);
  for (const DialogItem& item : items)
    if (item.type == "form") out << "== " << Visible(item.caption) << " ==\n";
  out << "(Enter keeps the value in brackets, \"-\" clears it.)\n";

  const std::string* pending_label = nullptr;  // a label names the field after it
  for (DialogItem& item : items) {
    if (item.type == "label") {
      if (pending_label) out << Visible(*pending_label) << '\n';
      pending_label = &item.value;
      continue;
    }
    if (item.name.empty()) continue;
    const bool secret = item.type == "password";
    const std::string label = Visible(pending_label ? *pending_label : item.name);
    pending_label = nullptr;
    const std::string shown = secret && !item.value.empty() ? "****" : Visible(item.value);
    std::string answer;
    while (true) {
      if (!ReadAnswer(in, out, tty, secret, label + " [" + shown + "]: ", answer)) {
        out << "cancelled\n";
        return std::nullopt;
      }
      const std::string refusal = Refusal(item, label, answer);
      if (refusal.empty()) break;
      out << refusal << " Please type it again.\n";
    }
    if (answer == "-") item.value.clear();
    else if (!answer.empty()) item.value = answer;
  }
  if (pending_label) out << Visible(*pending_label) << '\n';

  std::string question = "Save? [Y/n]: ";
  while (true) {
    std::string answer;
    if (!ReadAnswer(in, out, tty, false, question, answer)) break;
    for (char& c : answer)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (answer.empty() || answer == "y" || answer == "yes") return ComposeDialogReply(items);
    if (answer == "n" || answer == "no") break;
    question = "Please answer y or n: ";
  }
  out << "cancelled\n";
  return std::nullopt;
}

}  // namespace plghost
