// Initprobe's logic with the runtime and the message box replaced.
#include <gtest/gtest.h>

#include "probe/initprobe.h"
#include "tests/fake_direct3d9.h"
#include "tests/windows/platform_seams.h"

namespace {

TEST(Initprobe, ShowsSuccessWhileHoldingTheObjectThenReleasesIt) {
  fake::Direct3D9 runtime(fake::Machine{});
  seams::Direct3DFactory factory(&runtime);
  seams::MessageBoxRecorder boxes;
  ULONG referencesWhileShown = 0;
  // The count is sampled inside the box callback because by the time RunInitprobe returns the
  // object has been released and the count is back to 0.
  boxes.onShow = [&](const seams::ShownBox&) { referencesWhileShown = runtime.References(); };

  EXPECT_EQ(0, RunInitprobe());

  // The braces make a one-element list, so this checks for a single request, with version 31.
  EXPECT_EQ(std::vector<UINT>{31}, factory.RequestedVersions());
  ASSERT_EQ(1u, boxes.Boxes().size());
  const seams::ShownBox& box = boxes.Boxes()[0];
  EXPECT_EQ(nullptr, box.owner);
  EXPECT_EQ("DirectX 3D Initialization successful!", box.text);
  EXPECT_EQ("Initprobe", box.caption);
  EXPECT_EQ(static_cast<UINT>(MB_TOPMOST | MB_ICONINFORMATION), box.type);
  // Pins the numeric value as well: 0x40000 for topmost plus 0x40 for the information icon.
  EXPECT_EQ(0x40040u, box.type);
  EXPECT_EQ(1u, referencesWhileShown);
  EXPECT_EQ(0u, runtime.References());
}

TEST(Initprobe, ShowsTheErrorAndFailsWithoutARuntime) {
  seams::Direct3DFactory factory(nullptr);
  seams::MessageBoxRecorder boxes;

  // The process-level test sees this -1 as exit code 0xFFFFFFFF.
  EXPECT_EQ(-1, RunInitprobe());

  ASSERT_EQ(1u, boxes.Boxes().size());
  const seams::ShownBox& box = boxes.Boxes()[0];
  EXPECT_EQ(nullptr, box.owner);
  EXPECT_EQ("Couldn't initialize Direct 3D System!", box.text);
  EXPECT_EQ("Initprobe", box.caption);
  // 0x40000 for topmost plus 0x10 for the error icon.
  EXPECT_EQ(0x40010u, box.type);
}

}  // namespace
