// Word lists of the demo school: Danish first names and surnames, addresses, publishers
// and the subjects with the titles their teachers use. Everything is invented; only the
// kind of name is real.
#pragma once
#include <string_view>
#include <vector>

namespace tool {

struct DemoSubject {
  std::string_view navn;         // fag2.navn and bog2.fag
  std::string_view forkortelse;  // fag2.forkortelse, hold2win.fag, holdlaer.kode
  std::vector<std::string_view> titles;
};

const std::vector<std::string_view>& girlNames();
const std::vector<std::string_view>& boyNames();
const std::vector<std::string_view>& surnames();
const std::vector<std::string_view>& streets();
const std::vector<std::string_view>& towns();  // "postnr by"
const std::vector<std::string_view>& publishers();
const std::vector<std::string_view>& bookKinds();  // bog2.art of printed books
const std::vector<DemoSubject>& demoSubjects();

}  // namespace tool
