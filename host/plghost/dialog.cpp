#include "dialog.h"

#include <termios.h>
#include <unistd.h>

#include <istream>
#include <ostream>

#include "protocol.h"

namespace plghost {

namespace {

// Turns the terminal's echo off for its lifetime.
class NoEcho {
 public:
  explicit NoEcho(bool active) {
    if (!active || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~NoEcho() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;

 private:
  termios saved_{};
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

}  // namespace

std::optional<std::string> RunDialog(std::string_view description, std::istream& in,
                                     std::ostream& out, bool tty) {
  std::vector<DialogItem> items = ParseDialog(description);
  for (const DialogItem& item : items)
    if (item.type == "form") out << "== " << item.caption << " ==\n";
  out << "(Enter keeps the value in brackets, \"-\" clears it.)\n";

  const std::string* pending_label = nullptr;  // a label names the field after it
  for (DialogItem& item : items) {
    if (item.type == "label") {
      if (pending_label) out << *pending_label << '\n';
      pending_label = &item.value;
      continue;
    }
    if (item.name.empty()) continue;
    const bool secret = item.type == "password";
    const std::string prompt = pending_label ? *pending_label : item.name;
    pending_label = nullptr;
    const std::string shown = secret && !item.value.empty() ? "****" : item.value;
    std::string answer;
    if (!ReadAnswer(in, out, tty, secret, prompt + " [" + shown + "]: ", answer)) {
      out << "cancelled\n";
      return std::nullopt;
    }
    if (answer == "-") item.value.clear();
    else if (!answer.empty()) item.value = answer;
  }
  if (pending_label) out << *pending_label << '\n';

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
