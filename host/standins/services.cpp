#include "services.h"

namespace standins {

std::vector<Service> AllServices() {
  return {
      {"DravikP", {"dravik.ru"}, &MountDravik},
      {"QuillaxP", {"quillax.com"}, &MountQuillax},
      {"BrondelP", {"brondel.ru", "brondel.com", "brondel.net"}, &MountBrondel},
      {"MarzetP", {"marzet.com"}, &MountMarzet},
      {"CorvathP", {"corvath.com"}, &MountCorvath},
      {"PellitonP", {"pelliton.ru"}, &MountPelliton},
  };
}

bool KnownAccount(const std::string& login, const std::string& password) {
  return (login == "demo" && password == "demo-pass") || (login == "alice" && password == "wonderland");
}

}  // namespace standins
