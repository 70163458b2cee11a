// Printable lists of one class: the telephone list, the address list, the picture and
// signature sheets and who in the class holds a given book. The pieces that need no
// request (the telephone tree, the picture sizes) are here for the tests.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/module.h"

namespace lookup {

// One cell of the telephone list: the name (with "(tid)" when set) and the number.
struct PhoneEntry {
  std::string name;
  std::string phone;
};

// The telephone list's tree of cells for students in list order. Slot i (from 1) has
// the children 2i and 2i+1; the result holds slots 1 .. 2^K - 1 at index slot - 1, with
// K = floor(log2 n) + 1. The first T slots hold students one after another, then students
// and blank cells (" " / " ") alternate, so the leaves end up evenly filled:
// 5 students -> A B C _ D _ E. No students give no slots.
std::vector<PhoneEntry> telephoneSlots(const std::vector<PhoneEntry>& students);

// The cells of the telephone list, written depth first: each cell spans the rows of its
// leaves, its two children follow with "</TR><TR>" between them.
std::string telephoneCells(const std::vector<PhoneEntry>& slots);

// The page of /telefon for the class in the third posted field.
std::string telephoneList(frame::TWebModule1& m);

// Height and width of a JPEG picture from its first SOF0/SOF1 segment; nullopt when the
// bytes are no JPEG or end first.
struct PictureSize {
  int height = 0;
  int width = 0;
};
std::optional<PictureSize> jpegSize(std::string_view bytes);

// Width of a picture shown at `height`, keeping the picture's proportions (rounded half
// to even); height / 1.3 when the picture's height is unknown (0).
int scaledWidth(int height, const PictureSize& picture);

// The picture sheet's picture height: 130 for fewer than 26 students, else 650 divided
// by the number of rows of five.
int pictureListHeight(int students);

// The signature sheet's picture size: 60 x 150 for fewer than 26 students, else
// 650 / rows by 500 / rows.
PictureSize signatureSize(int students);

// Writes a picture of the picture list whole (a file of this process renamed into place);
// leaves a file that already holds these bytes as it is. Throws std::runtime_error when
// the file cannot be written.
void writePicture(const std::string& path, const std::string& bytes);

}  // namespace lookup
