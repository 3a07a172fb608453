// The fixed run over the listed plug-ins gives the transcript recorded in
// their profiles; the Windows test host checks its build against the same.
#include <gtest/gtest.h>

#include "rotation_script.h"

TEST(RotationTranscript, NativeBuildGivesTheRecordedCallsAndFiles) {
  fake::TheHost().Reset();
  fake::TempDir dir;
  EXPECT_EQ(fake::RotationTranscript(dir), fake::ExpectedRotationTranscript());
}
