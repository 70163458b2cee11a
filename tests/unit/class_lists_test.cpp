// The class lists' pieces that need no request: the telephone list's tree of cells and
// the picture sizes of the picture and signature sheets.
#include "pages/lookup/class_lists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Students named "A", "B", ... with their letter as number.
std::vector<lookup::PhoneEntry> students(size_t n) {
  std::vector<lookup::PhoneEntry> out;
  for (size_t i = 0; i < n; ++i) {
    std::string name = i < 26 ? std::string(1, char('A' + i)) : "S" + std::to_string(i);
    out.push_back({name, "tlf" + name});
  }
  return out;
}

// The slots as letters, "_" for a blank cell.
std::string layout(const std::vector<lookup::PhoneEntry>& slots) {
  std::string out;
  for (const lookup::PhoneEntry& e : slots) out += e.name == " " ? "_" : e.name;
  return out;
}

TEST(TelephoneSlots, FirstSlotsFilledThenStudentsAndBlanksAlternate) {
  struct Case {
    size_t n;
    const char* layout;
  } cases[] = {
      {0, ""},
      {1, "A"},
      {2, "A_B"},
      {3, "ABC"},
      {4, "ABC_D__"},
      {5, "ABC_D_E"},
      {6, "ABCDE_F"},
      {7, "ABCDEFG"},
      {8, "ABCDEFG_H______"},
      {12, "ABCDEFGHI_J_K_L"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout(lookup::telephoneSlots(students(c.n))), c.layout) << c.n;
}

TEST(TelephoneSlots, BlankCellsHoldOneBlankOnBothLines) {
  const auto slots = lookup::telephoneSlots(students(2));
  EXPECT_EQ(slots[1].name, " ");
  EXPECT_EQ(slots[1].phone, " ");
  EXPECT_EQ(slots[2].phone, "tlfB");
}

TEST(TelephoneSlots, LargeClassesKeepEveryStudentInOrder) {
  // More than 63 students need a seventh level; nobody may be left out or overwritten.
  for (size_t n : {63, 64, 100, 127, 128, 300}) {
    const auto slots = lookup::telephoneSlots(students(n));
    std::vector<std::string> placed;
    for (const auto& e : slots)
      if (e.name != " ") placed.push_back(e.name);
    ASSERT_EQ(placed.size(), n) << n;
    const auto all = students(n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(placed[i], all[i].name) << n << " at " << i;
  }
}

TEST(TelephoneCells, CellsOfTheSlots) {
  struct Case {
    const char* what;
    std::vector<lookup::PhoneEntry> entries;
    const char* want;
  } cases[] = {
      {"one student is one wide cell", students(1),
       "<TD width=\"200\" ROWSPAN=\"1\"><FONT size=\"-2\">A<BR>tlfA</TD>\r"},
      {"two students span two rows", students(2),
       "<TD width=\"100\" ROWSPAN=\"2\"><FONT size=\"-2\">A<BR>tlfA</TD>\r"
       "<TD width=\"200\" ROWSPAN=\"1\"><FONT size=\"-2\"> <BR> </TD>\r"
       "\r</TR><TR>\r"
       "<TD width=\"200\" ROWSPAN=\"1\"><FONT size=\"-2\">B<BR>tlfB</TD>\r"},
      {"names are text", {{"<b>&", "\"1\""}},
       "<TD width=\"200\" ROWSPAN=\"1\"><FONT size=\"-2\">&lt;b&gt;&amp;<BR>&quot;1&quot;</TD>\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup::telephoneCells(lookup::telephoneSlots(c.entries)), c.want) << c.what;
}

// A JPEG with an APP0 segment and a SOF marker of the given kind (96 wide, 120 high).
std::string jpeg(unsigned char sof, std::string extra = "") {
  std::string app0 = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  std::string frame = std::string("\xFF") + char(sof) + std::string("\x00\x11\x08\x00\x78\x00\x60\x03", 8);
  return std::string("\xFF\xD8", 2) + app0 + extra + frame +
         std::string("\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 11);
}

TEST(JpegSize, ReadsTheFrameHeader) {
  struct Case {
    const char* what;
    std::string bytes;
    bool found;
  } cases[] = {
      {"baseline", jpeg(0xC0), true},
      {"extended", jpeg(0xC1), true},
      {"fill bytes before a marker", jpeg(0xC0, std::string("\xFF\xFF\xFF\xFE\x00\x03x", 7)), true},
      {"a marker without a segment", jpeg(0xC0, std::string("\xFF\xD0", 2)), true},
      {"progressive: no size", jpeg(0xC2), false},
      {"not a JPEG", "GIF89a....", false},
      {"empty", "", false},
      {"cut inside the frame header", jpeg(0xC0).substr(0, 26), false},
      {"segment length beyond the end", std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6), false},
  };
  for (const Case& c : cases) {
    auto size = lookup::jpegSize(c.bytes);
    ASSERT_EQ(size.has_value(), c.found) << c.what;
    if (size) {
      EXPECT_EQ(size->height, 120) << c.what;
      EXPECT_EQ(size->width, 96) << c.what;
    }
  }
}

TEST(PictureSizes, SheetsShrinkForLargeClasses) {
  EXPECT_EQ(lookup::pictureListHeight(7), 130);
  EXPECT_EQ(lookup::pictureListHeight(25), 130);
  EXPECT_EQ(lookup::pictureListHeight(26), 108);  // six rows of five
  EXPECT_EQ(lookup::pictureListHeight(31), 92);
  const lookup::PictureSize small = lookup::signatureSize(25), large = lookup::signatureSize(26);
  EXPECT_EQ(small.height, 60);
  EXPECT_EQ(small.width, 150);
  EXPECT_EQ(large.height, 108);
  EXPECT_EQ(large.width, 83);
}

TEST(PictureSizes, WidthKeepsTheProportionsOrUsesTheDefault) {
  EXPECT_EQ(lookup::scaledWidth(130, {120, 96}), 104);
  EXPECT_EQ(lookup::scaledWidth(130, {0, 0}), 100);
  EXPECT_EQ(lookup::scaledWidth(108, {0, 0}), 83);
  EXPECT_EQ(lookup::scaledWidth(130, {4, 1}), 32);  // 32.5 rounds to even
  EXPECT_EQ(lookup::scaledWidth(130, {4, 3}), 98);  // 97.5 rounds to even
}

// A picture is written whole and replaced when the depot's picture changed; a file that
// already holds the same bytes is left as it is (no new file renamed over it).
TEST(PictureFiles, WrittenWhenChangedLeftWhenTheSame) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("picture_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "1001.jpg").string();
  auto held = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto inode = [&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  const std::string pictures[] = {"\xff\xd8 one \xff\xd9", "\xff\xd8 two \xff\xd9", "\xff\xd8 longer one \xff\xd9", ""};
  for (const std::string& bytes : pictures) {
    lookup::writePicture(path, bytes);
    EXPECT_EQ(held(), bytes);
    const ino_t written = inode();
    lookup::writePicture(path, bytes);
    EXPECT_EQ(held(), bytes);
    EXPECT_EQ(inode(), written) << "the same picture was written again";
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no part file left
  std::filesystem::remove_all(dir);
}

}  // namespace
