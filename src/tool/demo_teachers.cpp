// The demo school's staff room. Names are invented; initials follow the usual
// gymnasium style of first-name and surname letters.
#include "tool/demo_teachers.h"

namespace tool {

// Forty rows, each aggregate-initialised as initials, first name, surname, main subject and second
// subject. The 40 initials are distinct, and every subject abbreviation is one of those in
// demoSubjects(). The table is a function-local static built once, so every caller shares it.
const std::vector<DemoTeacher>& demoTeachers() {
  static const std::vector<DemoTeacher> teachers = {
      {"KHJ", "Karen", "Holm Jensen", "Da", "Hi"},
      {"MB", "Mads", "Bech", "Da", "Re"},
      {"LSØ", "Lise", "Søndergaard", "Da", "Ol"},
      {"PK", "Peter", "Kjær", "Da", "En"},
      {"AF", "Anne", "Friis", "Da", "Sa"},
      {"TR", "Thomas", "Ravn", "En", "Ty"},
      {"SML", "Sofie", "Munk Lauridsen", "En", "Fr"},
      {"JH", "Jens", "Hald", "En", "Hi"},
      {"ML", "Mette", "Lindberg", "En", "Sp"},
      {"HN", "Henrik", "Nørgaard", "Ma", "Fy"},
      {"CT", "Camilla", "Toft", "Ma", "Ke"},
      {"RD", "Rasmus", "Dahl", "Ma", "If"},
      {"BK", "Birgitte", "Krogh", "Ma", "Ng"},
      {"NV", "Niels", "Vestergaard", "Ma", "Fy"},
      {"LM", "Louise", "Mogensen", "Hi", "Sa"},
      {"SB", "Søren", "Bruun", "Hi", "Re"},
      {"HEJ", "Hanne", "Juhl", "Hi", "Ol"},
      {"JW", "Jakob", "Winther", "Sa", "Ps"},
      {"IG", "Ida", "Gregersen", "Sa", "Ma"},
      {"MØ", "Morten", "Østergaard", "Fy", "Ke"},
      {"KS", "Katrine", "Skov", "Fy", "Ng"},
      {"AB", "Anders", "Brandt", "Ke", "Bi"},
      {"TV", "Tina", "Villadsen", "Bi", "Id"},
      {"EK", "Erik", "Kirkegaard", "Bi", "Ng"},
      {"GT", "Gitte", "Thygesen", "Ty", "Da"},
      {"PO", "Pernille", "Overgaard", "Fr", "Sp"},
      {"CN", "Christian", "Nygaard", "Sp", "En"},
      {"MAK", "Marianne", "Koch", "Re", "Ol"},
      {"OE", "Ole", "Eriksen", "Re", "Ps"},
      {"SD", "Sanne", "Dam", "Id", "Bi"},
      {"FL", "Frederik", "Lund", "Id", "Mu"},
      {"HB", "Helle", "Bach", "Mu", "Da"},
      {"KG", "Kasper", "Graversen", "Bk", "Hi"},
      {"AN", "Astrid", "Nielsen", "Ol", "Da"},
      {"JS", "Jesper", "Simonsen", "Ng", "Id"},
      {"LJ", "Line", "Jeppesen", "Ma", "En"},
      {"RT", "Rikke", "Thomsen", "Da", "Ty"},
      {"MH", "Martin", "Henriksen", "En", "Id"},
      {"UP", "Ulla", "Poulsen", "Hi", "Ma"},
      {"BL", "Bo", "Laursen", "Ke", "Ma"},
  };
  return teachers;
}

// Walks the bytes of the UTF-8 text and lowers letters by arithmetic rather than std::tolower, so
// the result never depends on the locale. "LSØ" gives l, s, then C3 98 turned into C3 B8, making
// "lsø123"; empty initials give just "123".
std::string demoPassword(std::string_view initials) {
  std::string password;
  for (size_t i = 0; i < initials.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(initials[i]);
    if (c < 0x80) {
      // Only A–Z change; digits, hyphens and other ASCII bytes pass through.
      password += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (c == 0xC3 && i + 1 < initials.size()) {
      // Æ Ø Å (C3 86, C3 98, C3 85) become æ ø å (C3 A6, C3 B8, C3 A5).
      const unsigned char d = static_cast<unsigned char>(initials[++i]);
      password += static_cast<char>(c);
      // The ++i above consumed the second byte, so the loop resumes after the whole letter. The
      // +0x20 step maps the whole block C3 80–C3 9E, not only the three Danish letters.
      password += static_cast<char>(d >= 0x80 && d <= 0x9E ? d + 0x20 : d);
    } else {
      // Any other byte at or above 0x80, or a C3 at the very end, is copied unchanged.
      password += static_cast<char>(c);
    }
  }
  return password + "123";
}

}  // namespace tool
