// Drawing the demo pictures with ImageMagick. The program is called by its full path,
// /usr/bin/convert, because an unrelated "convert" may stand earlier on PATH. One call
// draws a whole set: each picture is drawn, written with -write and dropped again.
#include "tool/pictures.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tool {
namespace fs = std::filesystem;
namespace {

constexpr const char* kConvert = "/usr/bin/convert";

// Button colours, used in turn (dark enough for white text).
const std::vector<std::string> kButtonColours = {"#2E6B9E", "#3C7F5A", "#8A4F9E",
                                                 "#A8552B", "#2F7F86", "#6B6B2E"};

// Portrait variants: background, skin, hair, shirt.
struct Portrait {
  const char *background, *skin, *hair, *shirt;
};
const std::vector<Portrait> kPortraits = {
    {"#C8D8E8", "#E8C4A0", "#4A3020", "#3A5A8A"}, {"#E8E0C8", "#F0D0B0", "#D8B060", "#8A3A3A"},
    {"#D0E8D0", "#C89870", "#201810", "#3A7A4A"}, {"#E8D0D8", "#F0D8C0", "#8A5030", "#5A4A8A"},
    {"#D8D8D8", "#D8A880", "#302010", "#2A2A2A"}, {"#C8E0E8", "#F0D0B8", "#E0C080", "#7A6A3A"},
    {"#E0D8F0", "#B88060", "#101010", "#8A2A5A"}, {"#F0E8D0", "#E8C8A8", "#6A4030", "#2A6A7A"}};

// Runs /usr/bin/convert with the given arguments and waits for it.
void runConvert(const std::vector<std::string>& arguments) {
  if (access(kConvert, X_OK) != 0)
    throw std::runtime_error(std::string(kConvert) +
                             " is missing; install ImageMagick (scripts/setup.sh does)");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kConvert));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start " + std::string(kConvert));
  if (child == 0) {
    execv(kConvert, argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(std::string(kConvert) + " failed to draw the pictures");
}

// Appends the arguments that write the current picture to `file`: every picture but the
// last is written with -write and dropped; the last one is the command's output file.
void appendOutput(std::vector<std::string>& arguments, const fs::path& file, bool last) {
  arguments.insert(arguments.end(), {"-strip", "-quality", "85"});
  if (last) {
    arguments.push_back(file.string());
  } else {
    arguments.insert(arguments.end(), {"-write", file.string(), "+delete"});
  }
}

}  // namespace

void drawButtonPictures(const fs::path& dir, const std::vector<ButtonPicture>& buttons) {
  if (buttons.empty()) return;
  fs::create_directories(dir);
  std::vector<std::string> arguments;
  for (size_t i = 0; i < buttons.size(); ++i) {
    arguments.insert(
        arguments.end(),
        {"-size", "300x64", "xc:" + kButtonColours[i % kButtonColours.size()], "-gravity", "center",
         "-fill", "white", "-pointsize", "24", "-annotate", "0", buttons[i].label});
    appendOutput(arguments, dir / (buttons[i].fileStem + ".jpg"), i + 1 == buttons.size());
  }
  runConvert(arguments);
}

std::vector<std::string> drawPortraits(int count) {
  const fs::path dir =
      fs::temp_directory_path() / ("webmuno-portraits-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::string> pictures;
  try {
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
      const Portrait& p = kPortraits[i % kPortraits.size()];
      arguments.insert(arguments.end(), {"-size", "96x120", std::string("xc:") + p.background,
                                         "-fill", p.skin, "-draw", "circle 48,50 48,26", "-fill",
                                         p.hair, "-draw", "ellipse 48,38 25,15 180,360", "-fill",
                                         p.shirt, "-draw", "ellipse 48,126 40,42 180,360"});
      appendOutput(arguments, dir / (std::to_string(i) + ".jpg"), i + 1 == count);
    }
    runConvert(arguments);
    for (int i = 0; i < count; ++i) {
      std::ifstream in(dir / (std::to_string(i) + ".jpg"), std::ios::binary);
      pictures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  } catch (...) {
    fs::remove_all(dir);
    throw;
  }
  fs::remove_all(dir);
  return pictures;
}

}  // namespace tool
