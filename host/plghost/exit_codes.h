// plghost's exit codes, one list for every command (also printed by --help).
#pragma once

namespace plghost {

enum class Exit : int {
  Ok = 0,        // every link resolved (download: saved, or there already and kept)
  Usage = 1,     // bad arguments, no plug-ins, a link no plug-in serves, a target that cannot be written;
                 // options: the dialog was cancelled
  Gone = 2,      // a file not found or deleted
  Message = 3,   // a message the user must act on (accounts, limits); options: the plug-in could not save
  NoAnswer = 4,  // a plug-in gave no answer
  Failed = 5,    // a transfer failed, the file could not be saved, or standard output could not be written
};

inline int Code(Exit exit) { return static_cast<int>(exit); }

}  // namespace plghost
