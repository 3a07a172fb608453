// The binary boundary between the download manager and a plug-in.
//
// Calling convention: every function here, the exports as well as the host's
// services and the plug-in's page sink, uses the 32-bit Windows API
// convention on Windows (each argument one 32-bit slot, pushed last to
// first, the callee pops them).
//
// Texts are zero-terminated single-byte strings in the page's or the
// system's code page, owned by the side that passes them and valid for the
// duration of the call; the receiver copies what it keeps. A null text
// counts as empty; a plug-in never passes one.
//
// Threading: the host makes one call at a time into a given plug-in, on any
// thread. Every service that takes a sink calls it on the calling thread
// before it returns, and never afterwards. Two plug-ins share nothing and
// may run side by side.
//
// Lifecycle: loading runs nothing of the plug-in's own. PlgInit binds it; a
// second PlgInit overwrites every service, the debug flag and the folder and
// registers again. PlgDestroy drops HostGet and HostPost only: afterwards
// PlgGetAbout and PlgGetOptions still work, PlgGetDirectLink must not be
// called until the next PlgInit. Unloading frees the module's strings.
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

// The plug-in's receiver of texts: copies `text` up to its first zero byte.
// Handed to every service that answers with a text; the last call before the
// service returns is the answer.
typedef void(PLG_CALL* PageSinkFn)(const char* text);

// ---- Handed to PlgInit, in this order ----

// GET of the url; the sink gets the response body.
typedef void(PLG_CALL* HostGetFn)(const char* url, PageSinkFn sink);
// POST of `data` to the url; the sink gets the response body. `data` is
// name=value lines joined by LF; "%simple%" in front of the first line asks
// the host to send them as a plain form.
typedef void(PLG_CALL* HostPostFn)(const char* url, const char* data, PageSinkFn sink);
// One entry in the host's log.
typedef void(PLG_CALL* HostLogFn)(const char* text);
// The service of that name, or null for a name the host does not offer.
typedef void*(PLG_CALL* HostGetProcFn)(const char* name);
// Writes the text to the file at the full path (the debug page dumps).
typedef void(PLG_CALL* HostSaveFileFn)(const char* path, const char* text);
// What the plug-in hands the host. At PlgInit, the registration: the host
// names it serves, joined by LF, then "|1036". In a link request, at most
// one outcome:
//   link + "|" + one digit   the direct link was found; the digit is not
//                            part of the link but a number for the host,
//                            fixed per plug-in (0, 3, 5) or drawn from 1 to
//                            6 at each request; what it means is the host's
//                            matter
//   "%notfound%"             the service says the file does not exist
//   "%deleted%"              the service says the file was deleted
//   "%" + message            something the user has to act on; no closing "%"
// A request that ends without a reply tells the host nothing for that link.
typedef void(PLG_CALL* HostReplyFn)(const char* text);

// ---- Looked up by name through HostGetProc; any of them may be null ----

// Shows the text to the user. The integer is always 0 (a plain message box).
typedef void(PLG_CALL* ShowMsgFn)(const char* text, int32_t zero);
// HEAD of the url; the sink is called, its text unused: the answer's headers
// are read next with GetHeaders.
typedef void(PLG_CALL* HTTPHeadFn)(const char* url, PageSinkFn sink);
// The header block of the host's last response to the sink: status line
// first, every line ended by CR LF.
typedef void(PLG_CALL* GetHeadersFn)(PageSinkFn sink);
// Shows the dialog the description draws (lines of "|"-separated key=value
// fields). When the user confirms, the sink gets name=value lines, one per
// named control, each ended by LF, before the service returns; cancelling
// passes no text or an empty one.
typedef void(PLG_CALL* SimpleOptionsFn)(const char* dialog, PageSinkFn sink);
// 0: the following transfers do not follow redirects, so that "Location:"
// can be read with GetHeaders; 1: they follow them again.
typedef void(PLG_CALL* RelocationModeFn)(int32_t follow);
// Asks the host to wait that many seconds before the next transfer.
typedef void(PLG_CALL* WaitTimeFn)(int32_t seconds);
// A cookie ("name=value") for the host to send with the following transfers
// to the link's site. The plug-ins always pass 1; what the integer means is
// the host's matter (plghost ignores it and keeps the cookie for the link's
// host for the rest of the run).
typedef void(PLG_CALL* SetCookieFn)(const char* cookie, int32_t flag);

// ---- The exports ----

// Binds the plug-in: the six services, the debug flag (only its low byte is
// read; 1 turns debug mode on, any other value leaves it off) and the
// plug-in's folder with its trailing separator. Registers last.
typedef void(PLG_CALL* PlgInitFn)(HostGetFn, HostPostFn, HostLogFn, HostGetProcFn, HostSaveFileFn,
                                  HostReplyFn, uint32_t debug_flag, const char* plugin_dir);
// PlgDestroy, PlgGetAbout (the about text through ShowMsg) and PlgGetOptions
// (the options dialog; not exported by plug-ins without one).
typedef void(PLG_CALL* PlgVoidFn)(void);
// Resolves one link to a file's page; the outcome goes to HostReply.
typedef void(PLG_CALL* PlgGetDirectLinkFn)(const char* link);

}  // extern "C"
