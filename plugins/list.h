// The plug-ins, each named once: every other list (the build's targets, the
// tests' lists, the stand-ins' order, the exports the Windows check expects,
// the package's files, the demo's links) is derived from this one.
//
//   X(Name, dialog)   Name: the folder plugins/<Name>/ and the file <Name>.plg;
//                     dialog: true when the plug-in exports the options dialog.
//
// CMake and the shell scripts read the X( lines below with a regular
// expression: keep one entry a line, in this form.
#pragma once

#define PLG_PLUGINS(X) \
  X(DravikP, true)     \
  X(QuillaxP, true)    \
  X(BrondelP, true)    \
  X(MarzetP, true)     \
  X(CorvathP, true)    \
  X(PellitonP, false)
