// GoogleTest copies every failure and skip message to OutputDebugStringA,
// which raises DBG_PRINTEXCEPTION_C for a debugger to see. Under Wine on
// qemu, dispatching that exception faults and takes the whole test host
// down, so the first failing or skipped test would hide every later result.
// The test host therefore binds the name to a function that does nothing:
// this definition of the import slot satisfies the linker before the
// import library is searched. The messages still reach standard output.
// (No <windows.h> here: it declares the function as imported.)

namespace {

void __stdcall IgnoreDebugString(const char*) {}

}  // namespace

extern "C" void(__stdcall* const ImportedOutputDebugStringA)(const char*) __asm__(
    "__imp__OutputDebugStringA@4") = IgnoreDebugString;
