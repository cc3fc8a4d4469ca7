// Tarnwik.opt and Tarnwik.cfg: the read of the options and the start-up check of both files.
#include "program/config_files.h"

#include <gtest/gtest.h>

#include <string>

#include "formats/options.h"
#include "platform/framebuffer.h"
#include "program/message_text.h"
#include "program/run_fixture.h"

namespace tarnwik {
namespace {

TEST(ReadOptions, SoundEnabledIsFlagA2) {
  struct Case {
    std::uint8_t flags_a;
    bool sound;
  };
  const Case cases[] = {{0x40, true}, {0xFF, true}, {0x80, false}, {0xBF, false}, {0x00, false}};
  for (const auto& c : cases) {
    testing::RunFixture f;
    f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes(285, "v1.0 ", 1234, c.flags_a));
    ReadOptions(f.run());
    EXPECT_EQ(SoundEnabled(f.run()), c.sound) << int(c.flags_a);
    EXPECT_EQ(ToneFrequency(f.run()), 1234);
    EXPECT_EQ(f.run().state.file_role, 5);
  }
}

TEST(ReadOptions, AShortFileReadsAsZerosAndAMissingOneIsCreatedEmpty) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes(26, "v1.0 ", 0x1234, 0x40));
  ReadOptions(f.run());
  EXPECT_EQ(ToneFrequency(f.run()), 0x34);  // the high byte lies past the end
  EXPECT_FALSE(SoundEnabled(f.run()));

  testing::RunFixture g;
  ReadOptions(g.run());
  EXPECT_TRUE(g.th.dir.Exists("Tarnwik.opt"));
  EXPECT_EQ(g.th.dir.Read("Tarnwik.opt"), "");
  EXPECT_EQ(g.run().state.options.bytes, OptionsRecord{}.bytes);
}

TEST(CheckConfigFiles, ShowsTheVersionWindowForAWrongSizeOrVersion) {
  struct Case {
    const char* name;
    bool present;
    int size;
    const char* version;
    bool window;
  };
  const Case cases[] = {
      {"right", true, 285, "v1.0 ", false},   {"one short", true, 284, "v1.0 ", true},
      {"one long", true, 286, "v1.0 ", true}, {"v1.0x", true, 285, "v1.0x", true},
      {"v1.1", true, 285, "v1.1 ", true},     {"lower case", true, 285, "V1.0 ", true},
      {"missing", false, 0, "", true},
  };
  for (const auto& c : cases) {
    testing::RunFixture f;
    std::string bytes = testing::OptionsBytes(c.size, c.version, 0, 0);
    if (c.present) f.th.dir.Write("Tarnwik.opt", bytes);
    CheckConfigFiles(f.run());
    // The window waits at the prompt; a silent pass does not wait at all.
    EXPECT_EQ(f.th.clock.Now() > 0, c.window) << c.name;
    EXPECT_EQ(f.run().state.error_where, c.window ? 5 : 1) << c.name;
    // Nothing is written to either file; a missing one is created empty.
    EXPECT_EQ(f.th.dir.Read("Tarnwik.opt"), c.present ? bytes : "") << c.name;
    EXPECT_TRUE(f.th.dir.Exists("Tarnwik.cfg")) << c.name;
    EXPECT_EQ(f.th.dir.Read("Tarnwik.cfg"), "") << c.name;
    EXPECT_FALSE(f.run().text_file) << c.name << ": all files closed";
    EXPECT_EQ(f.run().windows.current(), 0) << c.name << ": the window is closed";
  }
}

TEST(CheckConfigFiles, KeepsANodeFileAsItIs) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes());
  f.th.dir.Write("Tarnwik.cfg", std::string(87, 'x'));
  CheckConfigFiles(f.run());
  EXPECT_EQ(f.th.dir.Read("Tarnwik.cfg"), std::string(87, 'x'));
}

TEST(ShowOptionsVersionMessage, DrawsWindowOneWithTheTexts) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes());
  ShowOptionsVersionMessage(f.run());
  EXPECT_DOUBLE_EQ(f.th.clock.Now(), 90);
  EXPECT_EQ(f.run().windows.current(), 0);
  // While the window shows, its texts are those of the message file; the
  // picture itself is the toolkit's and is checked end to end.
  OpenTextFile(f.run());
  for (float n : {211.0f, 212.0f, 213.0f, 214.0f, 49.0f}) {
    EXPECT_FALSE(MessageText(f.run(), n).empty()) << n;
    EXPECT_LE(MessageText(f.run(), n).size(), 61u) << n;
  }
}

// Keeps the picture the prompt shows: a copy of the screen at the first key
// poll.
class SnapshotBackend final : public ConsoleBackend {
 public:
  void Show(const Framebuffer&) override {}
  std::optional<int> PollKey() override {
    if (screen_ != nullptr && !taken_) {
      snapshot_ = *screen_;
      taken_ = true;
    }
    return std::nullopt;
  }
  MouseState ReadMouse() override { return {}; }
  void Bell() override {}
  void Finish(const Framebuffer&) override {}
  bool IsTerminal() const override { return false; }

  const Framebuffer* screen_ = nullptr;
  Framebuffer snapshot_;
  bool taken_ = false;
};

TEST(ShowOptionsVersionMessage, ThePictureAtThePrompt) {
  testing::RunFixture f;
  f.th.dir.Write("Tarnwik.opt", testing::OptionsBytes());
  SnapshotBackend backend;
  f.th.host.backend = &backend;
  backend.screen_ = &f.run().console.screen();
  ShowOptionsVersionMessage(f.run());
  ASSERT_TRUE(backend.taken_) << "no prompt";
  const Framebuffer& s = backend.snapshot_;
  ASSERT_EQ(s.at(8, 9).ch, 0xDA);
  OpenTextFile(f.run());
  auto interior = [&](int row) { return testing::TrimBlanksRight(s.RowText(row).substr(9, 61)); };
  // Printing 49 on the last interior row must not scroll the interior up.
  EXPECT_NE(s.at(14, 40).ch, 0xC4);
  // Frame rows 8 and 17, columns 9 and 71; the heading in the top frame line.
  EXPECT_EQ(s.at(17, 71).ch, 0xD9);
  EXPECT_NE(s.RowText(8).find(MessageText(f.run(), 211) + " "), std::string::npos);
  EXPECT_EQ(s.at(8, 40).attr, MakeAttr(4, 7));
  const float lines[] = {212, 213, 214};
  for (int row = 10; row <= 12; ++row) {
    std::string t = MessageText(f.run(), lines[row - 10]);
    EXPECT_NE(interior(row).find(t), std::string::npos) << row;
    EXPECT_EQ(s.at(row, 40).attr, MakeAttr(0, 7)) << row;
  }
  // The rule on interior row 7 meets the frame with tees; 49 below it.
  EXPECT_EQ(s.at(15, 9).ch, 0xC3);
  EXPECT_EQ(s.at(15, 71).ch, 0xB4);
  EXPECT_EQ(s.at(15, 40).ch, 0xC4);
  EXPECT_NE(interior(16).find(MessageText(f.run(), 49)), std::string::npos);
}

}  // namespace
}  // namespace tarnwik
