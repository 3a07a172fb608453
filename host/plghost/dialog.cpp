#include "dialog.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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

void RestoreTerminal() {
  if (g_echo_off) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
}

// Ctrl-C is the user's way out of the dialog: it cancels like declining,
// with nothing handed to the plug-in, so the account file stays as it was.
void Cancel(int) {
  RestoreTerminal();
  static const char kText[] = "\ncancelled\n";
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kText, sizeof kText - 1);
  _exit(1);
}

// Another signal ends the process as it would have, with the echo back on.
void RestoreAndEnd(int signal_number) {
  RestoreTerminal();
  // The handler was reset to the default action on entry (SA_RESETHAND).
  raise(signal_number);
}

// Holds the dialog's signal handlers for its lifetime: every way out
// restores the echo, and Ctrl-C cancels. A signal that was ignored when
// plghost started stays ignored.
class DialogSignals {
 public:
  DialogSignals() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = kEndingSignals[i] == SIGINT ? &Cancel : &RestoreAndEnd;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      sigaction(kEndingSignals[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
  ~DialogSignals() {
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  DialogSignals(const DialogSignals&) = delete;
  DialogSignals& operator=(const DialogSignals&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)] {};
};

// Turns the terminal's echo off for its lifetime.
class NoEcho {
 public:
  explicit NoEcho(bool active) {
    if (!active || tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
    termios quiet = g_saved_terminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    g_echo_off = 1;
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    if (!active_) g_echo_off = 0;
  }
  ~NoEcho() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    g_echo_off = 0;
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  bool active_ = false;
};

// One line typed on the terminal. The terminal hands over a line when Enter
// is pressed, and what was typed so far when Ctrl-D is: an answer without
// its LF was never confirmed, and counts as the end of the input.
bool ReadTerminalLine(std::string& line) {
  line.clear();
  char buffer[4096];
  while (true) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    line.append(buffer, static_cast<size_t>(n));
    if (line.back() == '\n') break;
    if (static_cast<size_t>(n) < sizeof buffer) return false;  // Ctrl-D after typed text
  }
  line.pop_back();
  return true;
}

// Shows the prompt and reads one answer line; false at the end of the input,
// also when its last line has no LF. For a secret the echo goes off before
// the prompt shows, so nothing typed after it can appear.
bool ReadAnswer(std::istream& in, std::ostream& out, bool tty, bool secret, const std::string& prompt,
                std::string& answer) {
  bool got = false;
  {
    NoEcho quiet(tty && secret);
    out << prompt;
    out.flush();
    if (tty) got = ReadTerminalLine(answer);
    else got = std::getline(in, answer) && !in.eof();
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  // Piped answers are not echoed, and a terminal echoes no Ctrl-D: end the
  // prompt's line ourselves.
  if (!tty || !got) out << '\n';
  return got;
}

// Why an answer cannot go into the account file, or "". The file holds an
// entry a line, login and password split at the first ":", so a login with
// ":" would come back as another login and password.
std::string Refusal(const DialogItem& item, const std::string& label, const std::string& answer) {
  if (answer.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return "An answer cannot hold CR, LF or NUL bytes.";
  if (AsciiLower(item.name).starts_with("login") && answer.find(':') != std::string::npos)
    return label + " cannot hold \":\", which separates the login from the password in the account file.";
  return {};
}

// A field to ask, with the label that names it.
struct Field {
  DialogItem* item;
  std::string label;  // made visible
};

// Asks for one field until the answer can be kept, and keeps it. False
// when the input ended.
bool Ask(const Field& field, std::istream& in, std::ostream& out, bool tty) {
  DialogItem& item = *field.item;
  const bool secret = item.type == "password";
  const std::string shown = secret && !item.value.empty() ? "****" : Visible(item.value);
  std::string answer;
  while (true) {
    if (!ReadAnswer(in, out, tty, secret, field.label + " [" + shown + "]: ", answer)) return false;
    const std::string refusal = Refusal(item, field.label, answer);
    if (refusal.empty()) break;
    out << refusal << " Please type it again.\n";
  }
  if (answer == "-") item.value.clear();
  else if (!answer.empty()) item.value = answer;
  return true;
}

// The login field that goes with a password field ("Pass2": "Login2").
Field* LoginOf(std::vector<Field>& fields, const DialogItem& password) {
  const std::string name = AsciiLower(password.name);
  if (!name.starts_with("pass")) return nullptr;
  const std::string login = "login" + name.substr(4);
  for (Field& f : fields)
    if (AsciiLower(f.item->name) == login) return &f;
  return nullptr;
}

}  // namespace

std::optional<std::string> RunDialog(std::string_view description, std::istream& in,
                                     std::ostream& out, bool tty) {
  const DialogSignals signals;
  std::vector<DialogItem> items = ParseDialog(description);
  // A label right before a field names it; the others are hints, shown
  // before the first question since they say how to fill the fields in.
  std::vector<Field> fields;
  std::vector<std::string> hints;
  const std::string* pending_label = nullptr;
  for (DialogItem& item : items) {
    if (item.type == "form") {
      out << "== " << Visible(item.caption) << " ==\n";
    } else if (item.type == "label") {
      if (pending_label) hints.push_back(Visible(*pending_label));
      pending_label = &item.value;
    } else if (!item.name.empty()) {
      fields.push_back({&item, Visible(pending_label ? *pending_label : item.name)});
      pending_label = nullptr;
    }
  }
  if (pending_label) hints.push_back(Visible(*pending_label));
  for (const std::string& hint : hints) out << hint << '\n';
  out << "(Enter keeps the value in brackets, \"-\" clears it.)\n";

  for (Field& field : fields) {
    if (!Ask(field, in, out, tty)) {
      out << "cancelled\n";
      return std::nullopt;
    }
    // A password without its login would be saved as an entry with an
    // empty login, which no sign-in takes.
    Field* login = field.item->type == "password" ? LoginOf(fields, *field.item) : nullptr;
    if (!login || !login->item->value.empty() || field.item->value.empty()) continue;
    out << login->label << " is empty, but " << field.label << " is kept; type the login, or \"-\" to clear "
        << field.label << " too.\n";
    if (!Ask(*login, in, out, tty)) {
      out << "cancelled\n";
      return std::nullopt;
    }
    if (login->item->value.empty()) {
      field.item->value.clear();
      out << field.label << " cleared.\n";
    }
  }

  std::string question = "Save? [y/n]: ";
  while (true) {
    std::string answer;
    if (!ReadAnswer(in, out, tty, false, question, answer)) break;
    answer = AsciiLower(answer);
    if (answer == "y" || answer == "yes") return ComposeDialogReply(items);
    if (answer == "n" || answer == "no") break;
    question = "Please answer y or n: ";
  }
  out << "cancelled\n";
  return std::nullopt;
}

}  // namespace plghost
