/*
 * Checks the binary session record CDataClass byte for byte. Small helpers build little-endian
 * integers, length-prefixed UTF-16 strings and 92-byte font blocks. RecordBytes assembles a full
 * non-default record from them, split into head and tail so tests can cut or patch it at known
 * offsets. The tests compare Serialize output with hand-built bytes and check which loaded values
 * are kept, corrected or dropped. They also cover truncated input, string length rules, the port
 * floor, the duplicated TimeOn byte, file save and load, folder creation, and the capture session
 * that loads the record and saves it on destruction.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/Cdataclass.h"
#include "capture/Usbcamera.h"
#include "settings/AppError.h"
#include "tests/support/Process.h"

namespace orvanta {
namespace {
namespace fs = std::filesystem;

// Writes each UTF-16 code unit low byte first, two bytes per unit, so u"A" becomes 0x41 0x00.
std::string U16(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

// Produces the four little-endian bytes of the two's-complement value: I32(-2) gives FE FF FF FF
// and I32(8081) gives 91 1F 00 00.
std::string I32(std::int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
  return out;
}

// The prefix counts bytes, not units: Str(u"Tone") is I32(8) followed by eight bytes, twelve bytes
// in all.
std::string Str(std::u16string_view text) { return I32(static_cast<std::int32_t>(text.size() * 2)) + U16(text); }

// Builds a 92-byte block in LOGFONTW order: height, three zeroed ints, weight, eight zero bytes,
// then the face name.
std::string Font(std::int32_t height, std::int32_t weight, std::u16string_view face) {
  std::string face64 = U16(face);
  // Pads the face to 64 bytes (32 units); a longer face would be cut to that length.
  face64.resize(64, '\0');
  return I32(height) + I32(0) + I32(0) + I32(0) + I32(weight) + std::string(8, '\0') + face64;
}

// Each int is narrowed to a char, so 255 is stored as the byte 0xFF.
std::string B(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A record written out item by item: items 1 to 16, then 17 to 34.
struct RecordBytes {
  // The sizes here fix the offsets used below: "/videos/" takes 20 bytes, the caption 8, the
  // position 8, the font 92 and the colour 3.
  std::string head = Str(u"/videos/") + Str(u"值班") + I32(11) + I32(3) + Font(-30, 700, u"Liberation Serif") +
                     B({1, 2, 3}) + I32(77) + I32(9) + I32(21) + I32(22) + I32(201) + I32(202) + I32(4) + B({5}) +
                     I32(6) + std::string("\x00\x00\x00\x40", 4) /* 2.0f */ + I32(7) + B({8});
  // The tail opens with the first TimeOn byte; the second TimeOn byte sits at offset 133, followed
  // by the 16-byte rectangle at 134 and then the two strings.
  std::string tail = B({0}) + I32(2) + I32(40) + I32(50) + Font(-12, 400, u"WenQuanYi Micro Hei") + B({4, 5, 6}) +
                     I32(5) + I32(9000) + I32(3) + B({1}) + I32(24) + I32(2000) + I32(1) + B({1}) + I32(1) + I32(2) +
                     I32(3) + I32(4) + Str(u"Tone") + Str(u"tone");
  std::string All() const { return head + tail; }
};

TEST(CDataClassFile, DefaultRecordIsByteExact) {
  CDataClass record;
  // Even the defaults carry TimeOn twice, both set to 1, and an empty VideoFolder is saved as a
  // bare zero count with no separator added.
  const std::string expected = Str(u"") + Str(u"noset") + I32(10) + I32(2) + Font(-20, 200, u"Arial") +
                               B({255, 0, 0}) + I32(50) + I32(8) + I32(20) + I32(20) + I32(200) + I32(200) + I32(3) +
                               B({0}) + I32(2) + std::string("\x00\x00\x80\x3f", 4) + I32(0) + B({0}) + B({1}) +
                               I32(0) + I32(10) + I32(30) + Font(-20, 200, u"Arial") + B({255, 0, 0}) + I32(2) +
                               I32(8081) + I32(0) + B({0}) + I32(20) + I32(1335) + I32(0) + B({1}) + I32(60) + I32(60) +
                               I32(300) + I32(300) + Str(u"") + Str(u"");
  EXPECT_EQ(record.Serialize(), expected);
}

TEST(CDataClassFile, LoadsEveryItemWithItsRules) {
  CDataClass record;
  record.Deserialize(RecordBytes{}.All());
  EXPECT_EQ(record.VideoFolder, "/videos/");
  EXPECT_EQ(record.CaptionText, "值班");
  EXPECT_EQ(record.CaptionPos, (PointI{11, 3}));
  EXPECT_EQ(record.CaptionFont.lfHeight, -30);
  EXPECT_EQ(record.CaptionFont.lfWeight, 700);
  EXPECT_EQ(FaceNameText(record.CaptionFont), u"Liberation Serif");
  EXPECT_EQ(record.CaptionColor, (Rgb8{1, 2, 3}));
  EXPECT_EQ(record.Reserved8, 50);  // read and dropped
  EXPECT_EQ(record.Reserved9, 9);
  EXPECT_EQ(record.Reserved10, (RectI{21, 22, 201, 202}));
  EXPECT_EQ(record.Reserved14, 2.0f);
  EXPECT_EQ(record.Reserved16, 8);
  EXPECT_EQ(record.TimeFormat, 2);
  EXPECT_EQ(record.TimePos, (PointI{40, 50}));
  EXPECT_EQ(FaceNameText(record.TimeFont), u"WenQuanYi Micro Hei");
  EXPECT_EQ(record.TimeColor, (Rgb8{4, 5, 6}));
  EXPECT_EQ(record.MaxClients, 5);
  EXPECT_EQ(record.Port, 9000u);
  EXPECT_EQ(record.SizeIndex, 3);
  EXPECT_TRUE(record.WithAudio);
  EXPECT_EQ(record.FrameRateIndex, 24);
  EXPECT_EQ(record.BitRateKbps, 2000);
  EXPECT_EQ(record.Orientation, 1);
  EXPECT_TRUE(record.TimeOn);  // item 17 said 0, the second read (item 31) said 1
  EXPECT_EQ(record.RegionRect, (RectI{60, 60, 300, 300}));  // read and dropped
  EXPECT_EQ(record.AudioDeviceName, "Tone");
  EXPECT_EQ(record.AudioDeviceId, "tone");
  // Saving gives back the same bytes, but for the two dropped items and the first TimeOn.
  RecordBytes expected;
  // Saving writes the final TimeOn value in both places, so the first byte becomes 1 to match the
  // second.
  expected.tail[0] = 1;
  // 20 + 8 + 8 + 92 + 3 = 131 is the slot that held I32(77); saving puts the default 50 there
  // because the loaded value was dropped.
  expected.head.replace(20 + 8 + 8 + 92 + 3, 4, I32(50));
  // Offset 134 is the dropped rectangle; saving writes its defaults 60, 60, 300, 300 in place of
  // 1, 2, 3, 4.
  expected.tail.replace(134, 16, I32(60) + I32(60) + I32(300) + I32(300));
  EXPECT_EQ(record.Serialize(), expected.All());
}

TEST(CDataClassFile, RecordEndingAfterItem16KeepsLaterDefaults) {
  CDataClass record;
  // A record holding only the head leaves every later item at its default.
  record.Deserialize(RecordBytes{}.head);
  EXPECT_EQ(record.CaptionText, "值班");
  EXPECT_EQ(record.Reserved16, 8);
  EXPECT_TRUE(record.TimeOn);
  EXPECT_EQ(record.TimeFormat, 0);
  EXPECT_EQ(record.TimePos, (PointI{10, 30}));
  EXPECT_EQ(record.Port, 8081u);
  EXPECT_EQ(record.Orientation, 0);
}

TEST(CDataClassFile, ItemCutInTheMiddleChangesNothing) {
  const std::string all = RecordBytes{}.All();
  CDataClass record;
  // The cut keeps the whole TimeOn byte and TimeFormat but only 3 of TimePos's 8 bytes. TimeFormat
  // is taken, TimePos is not partly applied, and reading stops, so TimeColor keeps its default
  // too.
  record.Deserialize(all.substr(0, RecordBytes{}.head.size() + 1 + 4 + 3));  // TimePos cut after 3 bytes
  EXPECT_EQ(record.TimeFormat, 2);
  EXPECT_EQ(record.TimePos, (PointI{10, 30}));
  EXPECT_EQ(record.TimeColor, (Rgb8{255, 0, 0}));
}

TEST(CDataClassFile, PortBelow80BecomesTheDefault) {
  // Each pair is the stored port and the loaded port: anything below 80, zero included, loads as
  // 8081, while 80 itself is kept.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{79, 8081}, {80, 80}, {0, 8081}, {65535, 65535}};
  for (const auto& [stored, loaded] : cases) {
    CDataClass record;
    record.Port = stored;
    CDataClass reloaded;
    reloaded.Deserialize(record.Serialize());
    EXPECT_EQ(reloaded.Port, loaded) << stored;
  }
}

TEST(CDataClassFile, SecondTimeOnWins) {
  for (const bool first : {false, true}) {
    for (const bool second : {false, true}) {
      RecordBytes bytes;
      bytes.tail[0] = static_cast<char>(first);
      // 1 + 4 + 8 + 92 + 3 + 4 + 4 + 4 + 1 + 4 + 4 + 4 = 133 is the second TimeOn byte in the
      // tail.
      bytes.tail[1 + 4 + 8 + 92 + 3 + 4 + 4 + 4 + 1 + 4 + 4 + 4] = static_cast<char>(second);
      CDataClass record;
      record.Deserialize(bytes.All());
      EXPECT_EQ(record.TimeOn, second) << first << second;
    }
  }
}

TEST(CDataClassFile, StringRules) {
  struct Case {
    const char* name;
    std::string caption;  // item 2 as stored
    std::string expectedCaption;
    bool readsOn;  // whether the items after the caption are still read
  };
  // 300 units exceed 255, and each 长 becomes three UTF-8 bytes, so the expected caption is 900
  // bytes long.
  std::u16string longText(300, u'长');
  std::string longUtf8;
  for (int i = 0; i < 300; ++i) longUtf8 += "长";
  const Case cases[] = {
      {"ZeroCountEmptiesTheCaption", I32(0), "", true},
      {"StopsAtFirstZeroUnit", Str(std::u16string(u"ab\0cd", 5)), "ab", true},
      {"LongerThan255UnitsTakenWhole", Str(longText), longUtf8, true},
      {"LoneSurrogateReplaced", Str(u"\xD800x"), "\xEF\xBF\xBDx", true},
      {"NegativeCountEndsReading", I32(-2) + "rest", "noset", false},
      {"OddCountEndsReading", I32(3) + "abc", "noset", false},
      {"CountBeyondTheFileEndsReading", I32(1000) + U16(u"ab"), "noset", false},
  };
  for (const Case& c : cases) {
    // The position after the caption shows whether reading went on: {99, 98} when it did, the
    // default {10, 2} when it stopped at the caption.
    const std::string bytes = Str(u"/v/") + c.caption + I32(99) + I32(98);
    CDataClass record;
    record.Deserialize(bytes);
    EXPECT_EQ(record.VideoFolder, "/v/") << c.name;
    EXPECT_EQ(record.CaptionText, c.expectedCaption) << c.name;
    EXPECT_EQ(record.CaptionPos, (c.readsOn ? PointI{99, 98} : PointI{10, 2})) << c.name;
  }
}

TEST(CDataClassFile, VideoFolderGetsItsFinalSeparator) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"/home/u/录像", "/home/u/录像/"}, {u"/home/u/v/", "/home/u/v/"}, {u"", ""}, {std::u16string(u"\0x", 2), ""}};
  for (const auto& [stored, loaded] : cases) {
    CDataClass record;
    record.Deserialize(Str(stored));
    EXPECT_EQ(record.VideoFolder, loaded);
  }
  CDataClass record;
  record.VideoFolder = "/data/videos";
  const std::string bytes = record.Serialize();
  // Saving adds the separator too: "/data/videos/" is 13 units, so 26 bytes after the 4-byte
  // count.
  EXPECT_EQ(bytes.substr(0, 4 + 26), Str(u"/data/videos/"));
}

TEST(CDataClassFile, SaveAndLoadThroughTheFile) {
  test::TempFolder folder;
  // The path given here is the file that SaveParameters and LoadParameters use.
  CDataClass record(folder.Path() / "0.bin");
  record.Deserialize(RecordBytes{}.All());
  ASSERT_TRUE(record.SaveParameters());
  CDataClass loaded(folder.Path() / "0.bin");
  loaded.LoadParameters();
  EXPECT_EQ(loaded.Serialize(), record.Serialize());
  CDataClass missing(folder.Path() / "none.bin");
  missing.LoadParameters();
  // Loading from a file that does not exist leaves every field at its default.
  EXPECT_EQ(missing.Serialize(), CDataClass().Serialize());
  CDataClass unwritable(folder.Path() / "no-such-folder" / "0.bin");
  EXPECT_FALSE(unwritable.SaveParameters());
}

TEST(CDataClassFile, EnsureVideoFolderCreatesParentsOrReports) {
  test::TempFolder folder;
  CDataClass record;
  // Neither a nor b exists yet, so EnsureVideoFolder must create the parents as well.
  record.VideoFolder = (folder.Path() / "a" / "b" / "录像").string() + "/";
  EXPECT_EQ(record.EnsureVideoFolder(), record.VideoFolder);
  EXPECT_TRUE(fs::is_directory(record.VideoFolder));
  // Calling again on a folder that already exists still returns the path without error.
  EXPECT_EQ(record.EnsureVideoFolder(), record.VideoFolder);

  std::ofstream(folder.Path() / "file") << "x";
  // One path lies below a regular file and the other is empty; both must throw AppError with the
  // same message.
  for (const std::string& bad : {(folder.Path() / "file" / "sub").string() + "/", std::string()}) {
    record.VideoFolder = bad;
    try {
      record.EnsureVideoFolder();
      ADD_FAILURE() << "no error for " << bad;
    } catch (const AppError& error) {
      EXPECT_STREQ(error.what(), "建立录像目录失败.");
    }
  }
}

TEST(CaptureSession, ParametersLoadWithTheTitleAsCaptionAndSaveOnDestruction) {
  test::TempFolder folder;
  {
    UsbCamera session(nullptr, nullptr, folder.Path(), (folder.Path() / "videos").string());
    EXPECT_EQ(session.Params.CaptionText, "Orvanta屏幕录像");
    // Construction alone does not write 0.bin; the file is written when the session is destroyed
    // at the end of this block.
    EXPECT_FALSE(fs::exists(folder.Path() / "0.bin"));
    session.Params.CaptionText = "";
    session.Params.Orientation = 2;
  }
  UsbCamera again(nullptr, nullptr, folder.Path(), (folder.Path() / "videos").string());
  EXPECT_EQ(again.Params.CaptionText, "");  // an empty caption stays empty
  EXPECT_EQ(again.Params.Orientation, 2);
}

} // namespace
} // namespace orvanta
