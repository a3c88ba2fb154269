/*
 * Tests how COverlayController stamps a caption and a time stamp into raw 24- and 32-bit frame
 * buffers, in both bottom-up and top-down layouts. The Frame helper gives a buffer with
 * 4-byte-aligned rows and zeroed guard zones, addressed in picture coordinates, so misplaced or
 * stray writes show. A controller gets a pixel format, which creates its colour adapter, and the
 * frame geometry before it blits; UseMask stands in for font rendering, while the RenderedText
 * tests go through the real fonts. Mask stride, time text and message throttling are checked on
 * their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <tuple>

#include "capture/EngineMessages.h"
#include "overlay/OverlayController.h"

namespace orvanta {
namespace {

constexpr std::size_t kGuard = 4096;  // bytes around the frame that must stay untouched

// A frame buffer with guard bytes on both sides, addressed in picture coordinates.
struct Frame {
  Frame(int w, int h, int bits, bool isBottomUp) : width(w), height(h), bitCount(bits), bottomUp(isBottomUp) {
    // Rows are padded to a multiple of 4 bytes: 641 pixels at 24 bits is 1923 bytes, stored as
    // 1924.
    stride = (bits / 8 * w + 3) & ~3;
    buffer.assign(kGuard + static_cast<std::size_t>(stride) * h + kGuard, 0);
  }
  std::uint8_t* Data() { return buffer.data() + kGuard; }
  VIDEOINFOHEADER Format() const {
    VIDEOINFOHEADER f{};
    f.bmiHeader.biWidth = width;
    // A negative biHeight marks a top-down frame, as in a Windows bitmap header.
    f.bmiHeader.biHeight = bottomUp ? height : -height;
    f.bmiHeader.biBitCount = static_cast<std::uint16_t>(bitCount);
    return f;
  }
  std::uint8_t* Pixel(int x, int y) {
    // Picture row 0 is the top; a bottom-up frame stores it last, so in a 480-row frame y = 2 is
    // memory row 477.
    const int memoryRow = bottomUp ? height - 1 - y : y;
    return Data() + static_cast<std::size_t>(memoryRow) * stride + x * bitCount / 8;
  }
  bool Inked(int x, int y) { return Pixel(x, y)[2] == 255; }  // red on black, RGB24/32
  bool GuardsClean() const {
    return std::all_of(buffer.begin(), buffer.begin() + kGuard, [](auto b) { return b == 0; }) &&
           std::all_of(buffer.end() - kGuard, buffer.end(), [](auto b) { return b == 0; });
  }
  // Ink bounding box in picture coordinates: left, top, right, bottom (exclusive); all -1 if none.
  RectI InkBox() {
    RectI box{-1, -1, -1, -1};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!Inked(x, y)) continue;
        if (box.left < 0 || x < box.left) box.left = x;
        // Rows are scanned top to bottom, so the first inked row fixes top and each later one
        // moves bottom down.
        if (box.top < 0) box.top = y;
        box.right = std::max(box.right, x + 1);
        box.bottom = y + 1;
      }
    }
    return box;
  }
  int width, height, bitCount;
  bool bottomUp;
  int stride;
  std::vector<std::uint8_t> buffer;
};

// A controller for `frame` with a hand-made mask: `cx` x `cy`, ink where `ink(col, row)` says.
template <class InkFn>
void UseMask(COverlayController& c, int cx, int cy, InkFn ink) {
  // Mask layout as the controller reads it: rows bottom-up, so picture row 0 is the last mask row,
  // bit 7 is the leftmost column, and a cleared bit is ink over a background of 0xFF. Column 9 of
  // row 0 clears 0x40 in byte 1 of the last row.
  c.TextSize = {cx, cy};
  c.MaskStride = MaskStrideFor(cx);
  c.MaskBits.assign(static_cast<std::size_t>(c.MaskStride) * cy, 0xFF);
  for (int row = 0; row < cy; ++row) {
    for (int col = 0; col < cx; ++col) {
      if (ink(col, row)) c.MaskBits[static_cast<std::size_t>(cy - 1 - row) * c.MaskStride + col / 8] &= static_cast<std::uint8_t>(~(0x80 >> (col % 8)));
    }
  }
}

class OverlayTest : public ::testing::Test {
protected:
  // Sets the pixel format, which makes the colour adapter, and the frame geometry, both used by a
  // blit.
  std::unique_ptr<COverlayController> CaptionFor(Frame& frame, PixelFormatCode code = kPixelFormatRGB24) {
    auto c = std::make_unique<COverlayController>(&params);
    c->SetCaptionPixelFormat(code);
    c->SetFrameGeometry(frame.Format());
    return c;
  }
  CDataClass params;
};

TEST_F(OverlayTest, CaptionLandsAtItsPlaceInABottomUpFrame) {
  Frame frame(640, 480, 24, true);
  auto c = CaptionFor(frame);
  UseMask(*c, 5, 3, [](int, int) { return true; });
  params.CaptionPos = {10, 2};
  ASSERT_TRUE(c->BlitCaption(frame.Data()));
  const auto memoryRow = [&](int row) { return frame.Data() + static_cast<std::size_t>(row) * frame.stride; };
  // The text's top row is memory row 477, 30 bytes in; its three rows end at row 475.
  EXPECT_EQ(memoryRow(477)[29], 0);
  // Byte 29 ends pixel 9, just left of the caption; byte 30 is the first caption pixel's blue and
  // byte 32 its red, as pixels are stored blue, green, red.
  EXPECT_EQ(memoryRow(477)[30], 0);    // blue
  EXPECT_EQ(memoryRow(477)[32], 255);  // red
  // The last of five pixels ends at byte 30 + 15 - 1 = 44; byte 45 is already past the text.
  EXPECT_EQ(memoryRow(477)[30 + 3 * 5 - 1], 255);
  EXPECT_EQ(memoryRow(477)[30 + 3 * 5], 0);
  // Memory row 478 is picture row 1, above the text, and row 474 lies below its third row.
  EXPECT_EQ(memoryRow(478)[32], 0);
  EXPECT_EQ(memoryRow(475)[32], 255);
  EXPECT_EQ(memoryRow(474)[32], 0);
  EXPECT_TRUE(frame.GuardsClean());
}

TEST_F(OverlayTest, ClippingAtTheEdges) {
  struct Case {
    const char* name;
    PointI pos;
    bool drawn;
    RectI box;  // expected ink, picture coordinates
  };
  // With a 100 x 20 mask in a 640 x 480 frame: at x = 600 only columns 600 to 639 fit; at (-30,
  // -5) mask columns 30 to 99 and rows 5 to 19 land at 0 to 69 and 0 to 14; when nothing overlaps,
  // BlitCaption returns false and writes nothing.
  const Case cases[] = {
      {"Inside", {10, 2}, true, {10, 2, 110, 22}},
      {"RightEdgeShowsLeft40Columns", {600, 10}, true, {600, 10, 640, 30}},
      {"AtTheRightEdgeNothing", {640, 10}, false, {-1, -1, -1, -1}},
      {"BottomEdge", {0, 470}, true, {0, 470, 100, 480}},
      {"BelowTheFrameNothing", {0, 480}, false, {-1, -1, -1, -1}},
      {"NegativeClipsLeftAndTop", {-30, -5}, true, {0, 0, 70, 15}},
      {"FarNegativeNothing", {-500, -500}, false, {-1, -1, -1, -1}},
  };
  // Each case runs in both layouts on a fresh frame, so ink from one case cannot mix into the
  // next.
  for (const bool bottomUp : {true, false}) {
    for (const Case& k : cases) {
      Frame frame(640, 480, 32, bottomUp);
      auto c = CaptionFor(frame, kPixelFormatRGB32);
      UseMask(*c, 100, 20, [](int, int) { return true; });
      params.CaptionPos = k.pos;
      EXPECT_EQ(c->BlitCaption(frame.Data()), k.drawn) << k.name << bottomUp;
      EXPECT_EQ(frame.InkBox(), k.box) << k.name << bottomUp;
      EXPECT_TRUE(frame.GuardsClean()) << k.name << bottomUp;
    }
  }
}

TEST_F(OverlayTest, TopDownAndBottomUpFramesShowTheSamePicture) {
  // An asymmetric pattern: an "L" shape, so a flip or mirror would show.
  const auto ink = [](int col, int row) { return col == 0 || row == 9; };
  Frame up(64, 48, 24, true), down(64, 48, 24, false);
  for (Frame* f : {&up, &down}) {
    auto c = CaptionFor(*f);
    UseMask(*c, 6, 10, ink);
    params.CaptionPos = {3, 4};
    c->BlitCaption(f->Data());
  }
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(up.Inked(x, y), down.Inked(x, y)) << x << "," << y;
      // A pixel is inked only inside the 6 x 10 cell at (3, 4), where mask cell (x - 3, y - 4) is
      // ink.
      const bool expected = x >= 3 && x < 9 && y >= 4 && y < 14 && ink(x - 3, y - 4);
      ASSERT_EQ(up.Inked(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(OverlayTest, FrameGeometry) {
  struct Case {
    int width, height, bits;
    int stride;
    bool bottomUp;
  };
  // Stride is width times bytes per pixel rounded up to 4: 641 at 16 bits is 1282, rounded to
  // 1284. For 0 and 4 bits the expected stride is the bare width, 641, and a negative height gives
  // a top-down frame 480 rows high.
  const Case cases[] = {{640, 480, 24, 1920, true}, {641, -480, 24, 1924, false}, {641, 10, 8, 644, true},
                        {641, 10, 16, 1284, true}, {641, 10, 32, 2564, true},   {641, 10, 0, 641, true},
                        {641, 10, 4, 641, true}};
  for (const Case& k : cases) {
    COverlayController c(&params);
    VIDEOINFOHEADER f{};
    f.bmiHeader.biWidth = k.width;
    f.bmiHeader.biHeight = k.height;
    f.bmiHeader.biBitCount = static_cast<std::uint16_t>(k.bits);
    c.SetFrameGeometry(f);
    EXPECT_EQ(c.FrameStride, k.stride) << k.width << "x" << k.bits;
    EXPECT_EQ(c.FrameHeight, std::abs(k.height));
    EXPECT_EQ(c.BottomUp != 0, k.bottomUp);
  }
}

// One adapter per pixel format: the same format keeps the same object, a new one replaces it, and
// SetCaptionColor updates both the parameters and the live adapter.
TEST_F(OverlayTest, AdapterFollowsTheFormatAndColour) {
  COverlayController c(&params);
  params.CaptionColor = {1, 2, 3};
  c.SetCaptionPixelFormat(kPixelFormatRGB24);
  ASSERT_TRUE(c.Adapter);
  CBasePixel* first = c.Adapter.get();
  EXPECT_EQ(first->Red, 1);
  EXPECT_EQ(first->BytesPerPixel, 3);
  c.SetCaptionPixelFormat(kPixelFormatRGB24);  // same format: kept
  EXPECT_EQ(c.Adapter.get(), first);
  c.SetCaptionPixelFormat(kPixelFormatRGB565);
  EXPECT_EQ(c.Adapter->BytesPerPixel, 2);
  c.SetCaptionColor(255, 0, 0);
  EXPECT_EQ(params.CaptionColor, (Rgb8{255, 0, 0}));
  EXPECT_EQ(c.Adapter->Red, 255);
  // An unsupported format leaves no adapter, so BlitCaption returns false even with a valid mask.
  c.SetCaptionPixelFormat(kPixelFormatOther);  // no adapter: nothing drawn
  EXPECT_FALSE(c.Adapter);
  Frame frame(64, 48, 24, true);
  UseMask(c, 4, 4, [](int, int) { return true; });
  EXPECT_FALSE(c.BlitCaption(frame.Data()));
}

TEST(MaskStride, WholeWords) {
  // Bytes per mask row rounded up to whole 32-bit words: 33 columns need two words, 8 bytes; 65
  // need three, 12.
  const std::pair<int, int> cases[] = {{1, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}};
  for (const auto& [cx, stride] : cases) EXPECT_EQ(MaskStrideFor(cx), stride) << cx;
}

// tm_year counts from 1900 and tm_mon from 0; tm_wday is set by hand because the weekday text is
// read from it, as the loop below shows by changing only that field.
std::tm Sunday1April2012() {
  std::tm t{};
  t.tm_year = 112;
  t.tm_mon = 3;
  t.tm_mday = 1;
  t.tm_wday = 0;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  return t;
}

TEST(TimeText, Formats) {
  const std::pair<int, const char*> cases[] = {{0, "2012/04/01:07:08:09"}, {1, "2012/04/01/Sun.:07:08:09"},
                                               {2, "Sun.:07:08:09"},       {3, "07:08:09"},
                                               {4, ""},                    {-1, ""}};
  for (const auto& [format, text] : cases) {
    char out[64];
    // FormatTimeText returns the count of characters written, used as the string length; formats
    // outside 0 to 3 give zero characters.
    EXPECT_EQ(std::string(out, FormatTimeText(format, Sunday1April2012(), out)), text) << format;
  }
  const char* names[] = {"Sun.", "Mon.", "Tues.", "Wed.", "Thur.", "Fri.", "Sat."};
  for (int day = 0; day < 7; ++day) {
    std::tm t = Sunday1April2012();
    t.tm_wday = day;
    t.tm_hour = 23;
    char out[64];
    EXPECT_EQ(std::string(out, FormatTimeText(2, t, out)), std::string(names[day]) + ":23:08:09");
  }
}

// Text rendered by the real fonts: where the ink lands, not the exact glyph shapes.
class RenderedText : public OverlayTest {};

TEST_F(RenderedText, CaptionReadsUprightAtItsPosition) {
  for (const bool bottomUp : {true, false}) {
    Frame frame(320, 100, 24, bottomUp);
    params.CaptionText = "T_";
    params.CaptionPos = {10, 2};
    auto c = CaptionFor(frame);
    // Builds the font from the parameters before PrepareCaption renders the mask.
    c->ReloadCaptionFont();
    ASSERT_TRUE(c->PrepareCaption());
    c->DrawCaption(frame.Data());
    // Only bounds are checked: the ink must lie inside the text rectangle placed at (10, 2),
    // whatever the font's exact glyphs.
    const RectI box = frame.InkBox();
    ASSERT_GE(box.left, 10);
    EXPECT_LE(box.right, 10 + c->TextSize.cx);
    EXPECT_GE(box.top, 2);
    EXPECT_LE(box.bottom, 2 + c->TextSize.cy);
    // The bar of the "T" is at the top and its left; the underscore at the bottom, right.
    int topInk = 0, bottomInk = 0;
    for (int x = box.left; x < box.right; ++x) {
      topInk += frame.Inked(x, box.top);
      bottomInk += frame.Inked(x, box.bottom - 1);
    }
    EXPECT_GT(topInk, 3);
    EXPECT_TRUE(frame.Inked(box.left, box.top)) << "the T's bar begins the text";
    EXPECT_TRUE(frame.Inked(box.right - 1, box.bottom - 1)) << "the underscore ends it";
    // An empty bottom-left corner shows the text is neither flipped nor mirrored in either layout.
    EXPECT_FALSE(frame.Inked(box.left, box.bottom - 1));
  }
}

TEST_F(RenderedText, MaskLayoutIsBottomUpWithBit7First) {
  COverlayController c(&params);
  params.CaptionText = "T";
  c.SetCaptionPixelFormat(kPixelFormatRGB24);
  // Renders the mask alone, without any frame geometry.
  ASSERT_TRUE(c.RenderCaptionMask());
  EXPECT_EQ(c.MaskStride, MaskStrideFor(c.TextSize.cx));
  ASSERT_EQ(c.MaskBits.size(), static_cast<std::size_t>(c.MaskStride) * c.TextSize.cy);
  // The top row of the T's bar is the highest mask row with ink, and its ink is wide.
  int highestInkRow = -1;
  for (int row = 0; row < c.TextSize.cy; ++row) {
    for (int col = 0; col < c.TextSize.cx; ++col) {
      if (!(c.MaskBits[static_cast<std::size_t>(row) * c.MaskStride + col / 8] & (0x80 >> (col % 8)))) highestInkRow = row;
    }
  }
  // The T's bar is the top of the picture; finding it in the upper half of mask row indices shows
  // the rows are stored bottom-up.
  ASSERT_GT(highestInkRow, c.TextSize.cy / 2);
  // Padding bits past the text width are background.
  for (int row = 0; row < c.TextSize.cy; ++row) {
    for (int col = c.TextSize.cx; col < c.MaskStride * 8; ++col) {
      ASSERT_TRUE(c.MaskBits[static_cast<std::size_t>(row) * c.MaskStride + col / 8] & (0x80 >> (col % 8)));
    }
  }
  // A mask whose only ink is the top-left cell pixel has it in the last row, bit 7.
  UseMask(c, 10, 4, [](int col, int row) { return col == 0 && row == 0; });
  // Ten columns give a 4-byte stride; the top-left cell sits in row 3 of the 4 rows, byte 0, and
  // clearing bit 7 of 0xFF leaves 0x7F.
  EXPECT_EQ(c.MaskBits[3 * static_cast<std::size_t>(c.MaskStride)], 0x7F);
}

TEST_F(RenderedText, ChineseCaptionInArialComesFromAFallbackFace) {
  COverlayController c(&params);
  c.SetCaptionPixelFormat(kPixelFormatRGB24);
  const auto inkOf = [&](const char* text) {
    params.CaptionText = text;
    EXPECT_TRUE(c.RenderCaptionMask()) << text;
    int ink = 0;
    // Each cleared bit is ink; padding bits are set, so they add nothing to the count.
    for (auto byte : c.MaskBits) ink += 8 - __builtin_popcount(byte);
    return std::make_pair(ink, c.MaskBits);
  };
  const auto [screenInk, screen] = inkOf("屏");
  const auto [curtainInk, curtain] = inkOf("幕");
  EXPECT_GT(screenInk, 40);
  EXPECT_NE(screen, curtain) << "both drawn as the same missing-glyph box";
  params.CaptionText = "Orvanta屏幕录像";
  ASSERT_TRUE(c.RenderCaptionMask());
  params.CaptionText = "Orvanta";
  COverlayController latin(&params);
  ASSERT_TRUE(latin.RenderCaptionMask());
  // Four wide characters must add more than 15 pixels each over the Latin-only width.
  EXPECT_GT(c.TextSize.cx, latin.TextSize.cx + 4 * 15);  // four wide glyphs follow
}

TEST_F(RenderedText, FontDescriptionIsHonoured) {
  // Each variant starts from fresh parameters and changes only the font; it returns the text size,
  // the ink count and the rows fully inked across the text width.
  const auto render = [&](auto change) {
    CDataClass p;
    p.CaptionText = "Hxg";
    change(p.CaptionFont);
    COverlayController c(&p);
    EXPECT_TRUE(c.RenderCaptionMask());
    int ink = 0;
    for (auto byte : c.MaskBits) ink += 8 - __builtin_popcount(byte);
    // Count rows whose every text column is ink: the underline and strike-out bands.
    int fullRows = 0;
    for (int row = 0; row < c.TextSize.cy; ++row) {
      bool full = true;
      for (int col = 0; col < c.TextSize.cx && full; ++col) {
        full = !(c.MaskBits[static_cast<std::size_t>(row) * c.MaskStride + col / 8] & (0x80 >> (col % 8)));
      }
      fullRows += full;
    }
    return std::tuple{c.TextSize, ink, fullRows};
  };
  const auto [plainSize, plainInk, plainFull] = render([](LOGFONTW&) {});
  EXPECT_EQ(plainFull, 0);
  const auto [cellSize, cellInk, cellFull] = render([](LOGFONTW& f) { f.lfHeight = 30; });
  EXPECT_EQ(cellSize.cy, 30);  // a positive height is the cell height
  const auto [charSize, charInk, charFull] = render([](LOGFONTW& f) { f.lfHeight = -40; });
  EXPECT_GT(charSize.cy, 40);  // a negative height is the character height; the cell is taller
  EXPECT_LT(charSize.cy, 52);
  const auto [boldSize, boldInk, boldFull] = render([](LOGFONTW& f) { f.lfWeight = 700; });
  // Bold must add more than a quarter to the ink: a plain count of 100 needs above 125.
  EXPECT_GT(boldInk, plainInk * 5 / 4);
  const auto [italicSize, italicInk, italicFull] = render([](LOGFONTW& f) { f.lfItalic = 1; });
  EXPECT_NE(italicInk, plainInk);
  const auto [underSize, underInk, underFull] = render([](LOGFONTW& f) { f.lfUnderline = 1; });
  EXPECT_GE(underFull, 1);
  const auto [strikeSize, strikeInk, strikeFull] = render([](LOGFONTW& f) { f.lfStrikeOut = 1; });
  EXPECT_GE(strikeFull, 1);
  const auto [serifSize, serifInk, serifFull] = render([](LOGFONTW& f) { SetFaceName(f, u"Liberation Serif"); });
  EXPECT_NE(serifInk, plainInk);
}

TEST_F(RenderedText, FontIsMadeAgainOnlyWhenMarkedDirty) {
  COverlayController c(&params);
  c.SetCaptionPixelFormat(kPixelFormatRGB24);
  params.CaptionText = "abc";
  ASSERT_TRUE(c.PrepareCaption());
  const TextExtent small = c.TextSize;
  params.CaptionFont.lfHeight = -40;
  params.CaptionFont.lfEscapement = 900;
  ASSERT_TRUE(c.PrepareCaption());
  EXPECT_EQ(c.TextSize, small);  // the old font is still in use
  // Reload rebuilds from the new height and resets lfEscapement, 900 tenths of a degree here, to
  // 0.
  c.ReloadCaptionFont();
  EXPECT_EQ(params.CaptionFont.lfEscapement, 0);
  ASSERT_TRUE(c.PrepareCaption());
  EXPECT_GT(c.TextSize.cy, small.cy);
}

TEST_F(RenderedText, EmptyCaptionDisablesTheController) {
  COverlayController c(&params);
  c.SetCaptionPixelFormat(kPixelFormatRGB24);
  params.CaptionText = "";
  // An empty caption both fails and disables the controller; a controller with no pixel format,
  // and so no adapter, also fails.
  EXPECT_FALSE(c.PrepareCaption());
  EXPECT_EQ(c.Enabled, 0);
  COverlayController noAdapter(&params);
  params.CaptionText = "abc";
  EXPECT_FALSE(noAdapter.PrepareCaption());
}

// Records every message that reaches the sink, so throttled output can be counted.
class CountingSink : public MessageSink {
public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

TEST_F(RenderedText, TimeStampIsDrawnEveryFrameAtItsPosition) {
  Frame frame(640, 480, 24, true);
  CountingSink sink;
  ThrottledMessages messages(&sink);
  COverlayController c(&params, &messages);
  c.SetTimePixelFormat(kPixelFormatRGB24);
  c.SetFrameGeometry(frame.Format());
  // Now is replaced by a fixed clock, so format 1 yields 24 characters and the ink width can be
  // bounded.
  c.Now = Sunday1April2012;
  params.TimeFormat = 1;
  c.EnableTime();
  c.DrawTime(frame.Data());
  const RectI box = frame.InkBox();
  EXPECT_GE(box.left, 10);
  EXPECT_GE(box.top, 30);
  EXPECT_GT(box.right - box.left, 150);  // 24 characters
  EXPECT_TRUE(sink.shown.empty());
  // An unknown format draws nothing and is no failure.
  Frame second(640, 480, 24, true);
  params.TimeFormat = 9;
  c.DrawTime(second.Data());
  EXPECT_EQ(second.InkBox(), (RectI{-1, -1, -1, -1}));
  EXPECT_TRUE(sink.shown.empty());
  // With the stamp off, nothing is drawn.
  params.TimeFormat = 0;
  params.TimeOn = false;
  c.DrawTime(second.Data());
  EXPECT_EQ(second.InkBox(), (RectI{-1, -1, -1, -1}));
}

TEST(ThrottledMessagesTest, RepeatsAtMostOncePerInterval) {
  CountingSink sink;
  ThrottledMessages messages(&sink, std::chrono::milliseconds(200));
  // A hundred repeats of one message inside the 200 ms interval reach the sink once; after 250 ms
  // the next one passes again.
  for (int i = 0; i < 100; ++i) messages.Show("er");
  EXPECT_EQ(sink.shown, std::vector<std::string>{"er"});
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  messages.Show("er");
  EXPECT_EQ(sink.shown.size(), 2u);
  // Show reports false when there is no sink to reach.
  ThrottledMessages nowhere(nullptr);
  EXPECT_FALSE(nowhere.Show("er"));
}

} // namespace
} // namespace orvanta
