// Pictures of the demo depot, drawn with ImageMagick: the start page's button pictures
// and a handful of student portraits that the demo reuses for every student. Each set is
// drawn by one /usr/bin/convert process, so the demo is built in seconds.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace tool {

struct ButtonPicture {
  std::string fileStem;  // webknapper.knapnavn; the file is fileStem + ".jpg"
  std::string label;     // the text on the button
};

// Writes one JPEG per button into `dir` (created when missing). Throws
// std::runtime_error when ImageMagick is missing or fails.
void drawButtonPictures(const std::filesystem::path& dir,
                        const std::vector<ButtonPicture>& buttons);

// Draws `count` small portrait JPEGs (96x120) and returns their bytes.
std::vector<std::string> drawPortraits(int count);

}  // namespace tool
