// The device cursor made from real cursors: a monochrome one and colour ones built here.
#include "shell/device_cursor.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/alloc_fault.h"
#include "tests/fake_device9.h"
#include "tests/windows/platform_seams.h"
#include "tests/windows/shell_fixture.h"

namespace {

// One word per row, read by Expected with the leftmost pixel in bit 15.
const WORD kMark[5] = {0xCCC0, 0xA2A0, 0xA4A0, 0xA2A0, 0xCCC0};

// What the device cursor must hold at (x, y): the image pixel where the mask is clear, else
// transparent; with the mark ORed in over the top-left 12 x 5 pixels where its bits are set.
DWORD Expected(bool masked, DWORD color, UINT x, UINT y, bool watermark) {
  // A masked pixel starts as fully transparent zero. The mark makes its pixels opaque and sets the
  // top bit of each colour byte: masked gives 0xFF808080, and colour 0x00020140 gives 0xFF8281C0.
  // The range tests come first, since they keep the table index and the shift valid for larger
  // images.
  DWORD pixel = masked ? 0 : (color | 0xFF000000);
  if (watermark && x < 12 && y < 5 && (kMark[y] & (1u << (15 - x)))) pixel |= 0xFF808080;
  return pixel;
}

// A monochrome 32 x 32 cursor (mask bitmap 32 x 64) whose AND and XOR planes follow two
// patterns, so every combination, including "inverted" (AND 1, XOR 1), appears.
bool AndBit(UINT x, UINT y) { return (x + y) % 3 == 0; }
// Without the mark, (0,0) has both bits set, (0,1) only XOR, (0,3) only AND and (1,0) neither, so
// the first columns already cover all four cases.
bool XorBit(UINT x, UINT y) { return (x * 7 + y) % 5 < 2; }

HCURSOR MonochromeCursor() {
  std::vector<BYTE> andPlane(32 * 4, 0), xorPlane(32 * 4, 0);
  for (UINT y = 0; y < 32; ++y) {
    for (UINT x = 0; x < 32; ++x) {
      // The leftmost pixel is the highest bit of its byte: x = 10 falls in byte 1 with bit 0x20.
      // Each 32-pixel row takes 4 bytes.
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      if (AndBit(x, y)) andPlane[y * 4 + x / 8] |= bit;
      if (XorBit(x, y)) xorPlane[y * 4 + x / 8] |= bit;
    }
  }
  // The hot spot's two numbers differ, so swapped coordinates would be noticed.
  return CreateCursor(GetModuleHandleA(nullptr), 3, 5, 32, 32, andPlane.data(), xorPlane.data());
}

// The position is written into the colour, x in red and y in green, so a shifted or flipped image
// gives wrong pixels. The alpha byte is zero, so the opaque alpha that Expected asks for has to
// come from the conversion.
DWORD ColorAt(UINT x, UINT y) { return (x << 16) | (y << 8) | 0x40; }
// True only where both coordinates are odd and their product leaves 1, such as (1,1), (5,1) and
// (3,3). Even the 8 x 3 cursor therefore has masked pixels.
bool ColorMasked(UINT x, UINT y) { return (x * y) % 4 == 1; }

// A colour cursor of the given size with a 32-bit image and a 1-bit mask.
HCURSOR ColorCursor(UINT width, UINT height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* pixels = static_cast<DWORD*>(bits);
  // Widths 8 and 16 both give 2 bytes and width 32 gives 4. At width 8 the second byte of each row
  // is padding.
  const UINT maskStride = ((width + 15) / 16) * 2;  // 1-bit rows are word-aligned
  std::vector<BYTE> maskBits(maskStride * height, 0);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      // 32-bit rows need no padding, so the row length is simply the width.
      pixels[y * width + x] = ColorAt(x, y);
      if (ColorMasked(x, y)) maskBits[y * maskStride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
  }
  HBITMAP mask =
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, maskBits.data());
  // FALSE makes this a cursor rather than an icon, so the hot spot (1, 2) is used.
  ICONINFO icon = {FALSE, 1, 2, mask, color};
  HCURSOR cursor = CreateIconIndirect(&icon);
  // CreateIconIndirect copies both bitmaps, so the originals remain this function's to delete.
  DeleteObject(color);
  DeleteObject(mask);
  return cursor;
}

class DeviceCursorTest : public testing::Test {
 protected:
  void TearDown() override {
    for (HCURSOR cursor : made) DestroyCursor(cursor);
  }
  // Registers a cursor for TearDown, which also runs when a fatal check ends the test early.
  HCURSOR Keep(HCURSOR cursor) {
    made.push_back(cursor);
    return cursor;
  }
  // Compares the surface last set as the device's cursor with the expected colour at each
  // position. The fatal size checks come before the loop so that pixels are read only within a
  // surface of the right size.
  void ExpectImage(UINT width, UINT height, bool watermark,
                   const std::function<DWORD(UINT, UINT)>& expected) {
    const fake::Surface* surface = device.CursorSurface();
    ASSERT_NE(nullptr, surface);
    ASSERT_EQ(width, surface->Width());
    ASSERT_EQ(height, surface->Height());
    EXPECT_EQ(D3DFMT_A8R8G8B8, surface->Format());
    int wrong = 0;
    for (UINT y = 0; y < height; ++y) {
      for (UINT x = 0; x < width; ++x) {
        // The counter rises only on a mismatch. Five wrong pixels are printed in detail, and the
        // check after the loops reports the total.
        if (surface->Pixel(x, y) != expected(x, y) && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                        << surface->Pixel(x, y) << ", expected " << expected(x, y)
                        << (watermark ? " with" : " without") << " the mark";
        }
      }
    }
    EXPECT_EQ(0, wrong);
  }
  // Everything the conversion took has been given back.
  void ExpectEverythingGivenBack() {
    EXPECT_EQ(0u, icons.Alive()) << "bitmaps from the cursor";
    for (const auto& surface : device.OffscreenSurfaces()) {
      EXPECT_EQ(0u, surface->References());
      EXPECT_FALSE(surface->Locked());
    }
  }

  fake::Device device;
  seams::IconInfoRecorder icons;
  std::vector<HCURSOR> made;
};

TEST_F(DeviceCursorTest, AMonochromeCursorBecomesItsUpperHalfWithTransparentMaskPixels) {
  HCURSOR cursor = Keep(MonochromeCursor());
  ASSERT_NE(nullptr, cursor);
  // Both conversions use the same device, so the second must replace the first cursor image, and
  // back() below picks the newest surface creation.
  for (const bool watermark : {false, true}) {
    SCOPED_TRACE(watermark ? "with the mark" : "without the mark");
    ASSERT_EQ(S_OK, ApplyCursorToDevice(&device, cursor, watermark));
    ExpectImage(32, 32, watermark, [&](UINT x, UINT y) {
      // A set AND bit wins over XOR, so an inverted pixel turns transparent. Where AND is clear,
      // XOR chooses white or black.
      return Expected(AndBit(x, y), XorBit(x, y) ? 0x00FFFFFF : 0, x, y, watermark);
    });
    EXPECT_EQ(3, device.CursorHotSpot().x);
    EXPECT_EQ(5, device.CursorHotSpot().y);
    const fake::Call create = device.CallsTo("CreateOffscreenPlainSurface").back();
    // Argument 3 is the pool, after width, height and format.
    EXPECT_EQ(static_cast<unsigned long long>(D3DPOOL_SCRATCH), create.args[3]);
  }
  ExpectEverythingGivenBack();
  EXPECT_EQ(2u, icons.Bitmaps().size()) << "a mask bitmap per conversion, no colour bitmap";
}

TEST_F(DeviceCursorTest, AColourCursorKeepsItsSizeAndColours) {
  HCURSOR cursor = Keep(ColorCursor(32, 32));
  ASSERT_NE(nullptr, cursor);
  ASSERT_EQ(S_OK, ApplyCursorToDevice(&device, cursor, true));
  ExpectImage(32, 32, true, [](UINT x, UINT y) {
    return Expected(ColorMasked(x, y), ColorAt(x, y), x, y, true);
  });
  EXPECT_EQ(1, device.CursorHotSpot().x);
  EXPECT_EQ(2, device.CursorHotSpot().y);
  ExpectEverythingGivenBack();
  EXPECT_EQ(2u, icons.Bitmaps().size());
}

TEST_F(DeviceCursorTest, ACursorSmallerThanTheMarkGetsTheMarksPartThatFits) {
  HCURSOR cursor = Keep(ColorCursor(8, 3));
  ASSERT_NE(nullptr, cursor);
  ASSERT_EQ(S_OK, ApplyCursorToDevice(&device, cursor, true));
  // Only columns 0 to 7 of rows 0 to 2 exist here, so the mark is cut on the right and at the
  // bottom.
  ExpectImage(8, 3, true, [](UINT x, UINT y) {
    return Expected(ColorMasked(x, y), ColorAt(x, y), x, y, true);
  });
  ExpectEverythingGivenBack();
}

TEST_F(DeviceCursorTest, ACursorThatCannotBeReadFailsWithoutTouchingTheDevice) {
  // A null cursor has to be refused before the first device call, which the empty log shows.
  EXPECT_EQ(E_FAIL, ApplyCursorToDevice(&device, nullptr, true));
  EXPECT_TRUE(device.Log().empty());
}

// One row for each step of the conversion that can fail. At most one of the three failure settings
// is used per row, so the result can be traced to that step.
struct CursorFailure {
  const char* name;
  const char* failingCall;     // a device or surface call made to fail, or null
  unsigned failingAllocation;  // the pixel buffer allocation made to fail (1 mask, 2 colour)
  bool unreadableColour;       // the colour bitmap's bits cannot be read
  HRESULT expected;
};

class CursorFailureTest : public DeviceCursorTest,
                          public testing::WithParamInterface<CursorFailure> {};

TEST_P(CursorFailureTest, GivesBackEverythingItTook) {
  const CursorFailure& c = GetParam();
  HCURSOR cursor = Keep(ColorCursor(16, 16));
  ASSERT_NE(nullptr, cursor);
  // The injected code is also the expected result, so a device or surface error must reach the
  // caller unchanged. The buffer and bitmap failures come out as E_FAIL instead.
  if (c.failingCall != nullptr) device.FailCall(c.failingCall, c.expected);
  icons.unreadableColour = c.unreadableColour;

  alloc_fault::Arm(c.failingAllocation);
  const HRESULT hr = ApplyCursorToDevice(&device, cursor, true);
  // The counters are read before Disarm and before the checks, so they describe the conversion
  // alone.
  const unsigned allocations = alloc_fault::Allocations(), frees = alloc_fault::Frees();
  const unsigned failures = alloc_fault::Failures();
  alloc_fault::Disarm();

  EXPECT_EQ(c.expected, hr);
  EXPECT_EQ(allocations, frees) << "pixel buffers";
  if (c.failingAllocation != 0) {
    EXPECT_EQ(1u, failures);
  }
  if (c.failingAllocation != 0 || c.unreadableColour) {
    EXPECT_EQ(0u, device.CountCalls("Surface.LockRect")) << "nothing written without pixels";
  }
  // Only the row that fails SetCursorProperties itself may get as far as that call. In the other
  // rows the conversion must stop earlier.
  const bool reachedCursor =
      c.failingCall != nullptr && std::string(c.failingCall) == "SetCursorProperties";
  EXPECT_EQ(reachedCursor ? 1u : 0u, device.CountCalls("SetCursorProperties"));
  EXPECT_EQ(nullptr, device.CursorSurface());
  ExpectEverythingGivenBack();
  // Both bitmaps are handed out whichever step fails, so each row tests that the mask and the
  // colour bitmap are deleted.
  EXPECT_EQ(2u, icons.Bitmaps().size());
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, CursorFailureTest,
    testing::Values(
        CursorFailure{"SurfaceCreation", "CreateOffscreenPlainSurface", 0, false,
                      D3DERR_OUTOFVIDEOMEMORY},
        CursorFailure{"MaskBuffer", nullptr, 1, false, E_FAIL},
        CursorFailure{"ColourBuffer", nullptr, 2, false, E_FAIL},
        CursorFailure{"ColourBitsUnreadable", nullptr, 0, true, E_FAIL},
        CursorFailure{"Lock", "Surface.LockRect", 0, false, D3DERR_INVALIDCALL},
        CursorFailure{"CursorProperties", "SetCursorProperties", 0, false, D3DERR_INVALIDCALL}),
    [](const testing::TestParamInfo<CursorFailure>& info) { return info.param.name; });

class FullscreenCursorTest : public shelltest::ShellFixture {};

TEST_F(FullscreenCursorTest, EveryCreationAndResetWhileFullscreenSetsAndShowsTheDeviceCursor) {
  auto& shell = Prepare();
  shell.startFullscreen = true;
  shell.showCursorFullscreen = true;
  ASSERT_EQ(S_OK, Start());
  // Creation and reset are kept in the filtered log as markers, so the comparisons also prove that
  // the cursor calls come after them.
  const std::vector<std::string> cursorCalls = {"Created", "Reset", "SetCursorProperties",
                                                "ShowCursor"};
  EXPECT_EQ(std::vector<std::string>({"Created", "SetCursorProperties", "ShowCursor"}),
            Filtered(cursorCalls));
  EXPECT_TRUE(device.CursorShown());
  // Clearing the log limits the next comparison to the calls of one operation.
  device.ClearLog();
  ASSERT_EQ(S_OK, app->ResetEnvironment());
  EXPECT_EQ(std::vector<std::string>({"Reset", "SetCursorProperties", "ShowCursor"}),
            Filtered(cursorCalls));

  device.ClearLog();
  ASSERT_EQ(S_OK, app->ToggleWindowMode());  // windowed: the system cursor again
  EXPECT_EQ(std::vector<std::string>({"Reset"}), Filtered(cursorCalls));
}

}  // namespace
