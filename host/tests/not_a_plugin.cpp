// A well-formed shared library that is no plug-in: it lacks every export
// the host looks for.
extern "C" __attribute__((visibility("default"))) int NotAPluginAnswer() { return 42; }
