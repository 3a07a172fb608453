// The host's services, each once: the six handed to PlgInit, in the order of
// its arguments, and the seven a plug-in looks up by name through
// HostGetProc. Each entry is the service's name; its function type is that
// name followed by "Fn" (plugin_api.h). The module state, PlgInit's lookups,
// plghost and the test hosts are all made from these lists.
#pragma once

#include "plugin_api.h"

#define PLG_INIT_SERVICES(X) X(HostGet) X(HostPost) X(HostLog) X(HostGetProc) X(HostSaveFile) X(HostReply)

#define PLG_NAMED_SERVICES(X) \
  X(ShowMsg) X(HTTPHead) X(GetHeaders) X(SimpleOptions) X(RelocationMode) X(WaitTime) X(SetCookie)

namespace services {

#define PLG_SERVICE_NAME(name) #name,
inline constexpr const char* kInit[] = {PLG_INIT_SERVICES(PLG_SERVICE_NAME)};
inline constexpr const char* kNamed[] = {PLG_NAMED_SERVICES(PLG_SERVICE_NAME)};
inline constexpr const char* kAll[] = {PLG_INIT_SERVICES(PLG_SERVICE_NAME) PLG_NAMED_SERVICES(PLG_SERVICE_NAME)};
#undef PLG_SERVICE_NAME

}  // namespace services
