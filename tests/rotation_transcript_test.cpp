// The fixed run over the six plug-ins gives the recorded transcript; the
// Windows test host checks its build against the same one.
#include <gtest/gtest.h>

#include "rotation_script.h"

TEST(RotationTranscript, NativeBuildGivesTheRecordedCallsAndFiles) {
  fake::TheHost().Reset();
  fake::TempDir dir;
  EXPECT_EQ(fake::RotationTranscript(dir), fake::kRotationTranscript);
}
