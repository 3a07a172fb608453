// The binary boundary between the download manager and a plug-in.
//
// Every function here, the exports as well as the host's services and the
// plug-in's page sink, uses the 32-bit Windows API convention on Windows
// (arguments pushed last to first, callee pops them). Texts are
// zero-terminated single-byte strings owned by the side that passes them and
// valid for the duration of the call; a null text counts as empty.
//
// Threading contract: the host makes one call at a time into a given
// plug-in, and every service that takes a sink calls it on the calling thread
// before it returns. Two plug-ins share nothing and may run side by side.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define PLG_CALL __stdcall
#define PLG_EXPORT extern "C" __declspec(dllexport)
#elif defined(__i386__)
#define PLG_CALL __attribute__((stdcall))
#define PLG_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define PLG_CALL
#define PLG_EXPORT extern "C" __attribute__((visibility("default")))
#endif

extern "C" {

// The plug-in's receiver of page texts. Copies the text; called by the host
// before the service that was handed the sink returns.
typedef void(PLG_CALL* PageSinkFn)(const char* text);

// Handed to PlgInit.
typedef void(PLG_CALL* HostGetFn)(const char* url, PageSinkFn sink);
typedef void(PLG_CALL* HostPostFn)(const char* url, const char* data, PageSinkFn sink);
typedef void(PLG_CALL* HostLogFn)(const char* text);
typedef void*(PLG_CALL* HostGetProcFn)(const char* name);  // null for an unknown name
typedef void(PLG_CALL* HostSaveFileFn)(const char* path, const char* text);
typedef void(PLG_CALL* HostReplyFn)(const char* text);

// Looked up by name through HostGetProc; any of them may be null.
typedef void(PLG_CALL* ShowMsgFn)(const char* text, int32_t zero);
typedef void(PLG_CALL* HTTPHeadFn)(const char* url, PageSinkFn sink);
typedef void(PLG_CALL* GetHeadersFn)(PageSinkFn sink);  // status line first, CR LF ends
typedef void(PLG_CALL* SimpleOptionsFn)(const char* dialog, PageSinkFn sink);
typedef void(PLG_CALL* RelocationModeFn)(int32_t follow);  // 0: redirects not followed
typedef void(PLG_CALL* WaitTimeFn)(int32_t seconds);
typedef void(PLG_CALL* SetCookieFn)(const char* cookie, int32_t flag);

// The exports. Only the low byte of debug_flag is read; 1 turns debug mode on.
typedef void(PLG_CALL* PlgInitFn)(HostGetFn, HostPostFn, HostLogFn, HostGetProcFn,
                                  HostSaveFileFn, HostReplyFn, uint32_t debug_flag,
                                  const char* plugin_dir);
typedef void(PLG_CALL* PlgVoidFn)(void);  // PlgDestroy, PlgGetAbout, PlgGetOptions
typedef void(PLG_CALL* PlgGetDirectLinkFn)(const char* link);

}  // extern "C"
