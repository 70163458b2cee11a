// The demo school generator. It builds the school in memory (classes, teams, teachers,
// titles) and writes the depot's tables in one transaction through prepared statements,
// so the benchmark depot of 60,000 loans takes seconds. Every choice comes from one
// fixed-seed Prng in a fixed order: change the order of draws and the demo changes.
#include "tool/demo.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "data/error.h"
#include "tool/demo_data.h"
#include "tool/demo_teachers.h"
#include "tool/pictures.h"
#include "tool/prng.h"

namespace tool {
namespace {
namespace fs = std::filesystem;
using Day = std::chrono::sys_days;
using std::chrono::days;

// Seeds rng_ in every DemoBuilder, so with the same size, scale and today the builder makes the
// same draws in the same order. Any new draw placed before an existing one shifts every value
// after it.
constexpr uint64_t kSeed = 20070601;  // the demo school's seed; never change it lightly
// The number of portraits writePictures asks drawPortraits for. Students share them by elevnr
// modulo the number returned: with eight, elevnr 1001 gets portrait 1.
constexpr int kPortraitCount = 8;

// ---- dates -------------------------------------------------------------------------

std::string twoDigits(unsigned v) {
  // Callers pass day, month and minute values below 100: 7 gives "07" and 31 gives "31".
  return std::string(1, char('0' + v / 10)) + char('0' + v % 10);
}

// The stored form of a date, used for the date columns of ud2, hold2win and reservation.oprettet,
// and for the seneste_aarsslut and webbestil stamps, which get a time appended.
std::string isoDate(Day d) {
  // Splits the day count into civil year, month and day fields; both formatters read these fields.
  const std::chrono::year_month_day ymd{d};
  return std::to_string(int(ymd.year())) + "-" + twoDigits(unsigned(ymd.month())) + "-" +
         twoDigits(unsigned(ymd.day()));
}

// The program's date text, dd-mm-yyyy.
std::string danishDate(Day d) {
  // Same fields as isoDate in the reverse order. Used where the pages expect typed dates:
  // webbestil comments, reservation hand-out and return dates, and webbestil_elev end dates.
  const std::chrono::year_month_day ymd{d};
  return twoDigits(unsigned(ymd.day())) + "-" + twoDigits(unsigned(ymd.month())) + "-" +
         std::to_string(int(ymd.year()));
}

// Callers pass either fields taken from the local clock or the fixed 1 August, so each combination
// is a real day.
Day makeDay(int y, unsigned m, unsigned d) {
  return Day{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// The school year starts on 1 August: this year's from August on, else last year's.
Day schoolYearStart(Day today) {
  // From month 8 on, the year is this calendar year's; in months 1 to 7 it is the previous one. So
  // month 7 of year Y gives 1 August of Y-1, and month 8 gives 1 August of Y.
  const std::chrono::year_month_day ymd{today};
  const int y = int(ymd.year());
  return makeDay(unsigned(ymd.month()) >= 8 ? y : y - 1, 8, 1);
}

// ---- the school in memory -----------------------------------------------------------

struct Student {
  // Assigned consecutively from 1001 in class order by makeClassesAndStudents, so a student's
  // index in students_ and its elevnr rise together.
  int64_t elevnr = 0;
  // stamklasse is the class name, such as "2b"; makeElectives picks an elective's students by its
  // first character, the year digit.
  std::string fornavn, efternavn, stamklasse;
  std::vector<size_t> teams;  // indexes into DemoBuilder::teams_, the class first
};

// One shape serves three kinds of team: a class (subject -1, empty klasse), a class's subject team
// (subject and klasse set) and an elective (subject set, empty klasse).
struct Team {
  std::string name;
  int subject = -1;    // index into demoSubjects(); -1 for a class
  std::string klasse;  // the class a class team belongs to; empty for a class or an elective
  // The school year 1 to 3 that the team belongs to; for electives it comes from kElectives.
  int year = 1;
  std::vector<size_t> members;   // student indexes
  std::vector<size_t> teachers;  // teacher indexes
  int fixedGroups = 0;           // elevhold.unr groups (0: none)
};

// A catalogue title. out is counted up by lend as ud2 rows are written. total is only set in
// writeBooks, after all loans, from that count.
struct Book {
  // Strictly increasing from 510000 in makeCatalogue, so book numbers are unique. They stay six
  // digits, which the EAN layout in writeBooks relies on.
  int64_t bognummer = 0;
  std::string titel, forfatter, forlag, art, plads;
  int subject = 0;
  double pris = 0;
  bool ebog = false;
  // About four in five titles get 0; the rest get a draw from 1 to 6.
  int svind = 0;
  int out = 0;    // copies lent (ud2 rows): becomes bog2.antal
  int total = 0;  // copies owned
};

// A team of next year as writeNextYear plans it. laerer holds one set of initials or two joined by
// a comma. antal is the expected size and feeds the shortfall.
struct NextYearTeam {
  std::string holdnavn, laerer;
  int antal = 0;
  int subject = 0;
};

// The subjects of each school year's class teams, by abbreviation.
const std::vector<std::vector<std::string_view>> kYearSubjects = {
    {"Da", "En", "Ma", "Hi", "Sa", "Fy", "Ng", "Id", "Sp"},
    {"Da", "En", "Ma", "Hi", "Ke", "Bi", "Ty", "Re"},
    {"Da", "En", "Ma", "Hi", "Re", "Ol", "Sa"}};

// Elective teams across the classes of a year; one name has two blanks in a row, as
// depot team names sometimes do.
struct Elective {
  // The year whose students are candidates, matched against the first character of stamklasse.
  int year;
  std::string_view name, subject;
};
// Each entry's subject abbreviation must be in demoSubjects(), because subjectOf looks it up with
// map::at.
const std::vector<Elective> kElectives = {{2, "2x Bi B", "Bi"}, {2, "2y Fr B", "Fr"},
                                          {3, "3x Fy A", "Fy"}, {3, "3y Ps  C", "Ps"},
                                          {3, "3z Bk C", "Bk"}, {3, "3q If C", "If"}};

// Start-page functions: sti, button picture, caption, open. The first row is the one
// students coming from Lectio get, so it is the student loans page.
struct Function {
  // sti is stored as the button's link, knapnavn names both the webknapper row and the picture
  // drawn for it, and label is the caption drawn on that picture.
  std::string_view sti, knapnavn, label;
  bool aktiv;
};
// writeSettings writes one webknapper row and one button picture per entry, in this order. Only
// the canteen entry is written inactive.
const std::vector<Function> kFunctions = {
    {"elevlaan", "knap_elevlaan", "Udlån for elev", true},
    {"bestilling", "knap_bestilling", "Bestil bog til hold", true},
    {"reserver", "knap_reserver", "Reserver bog", true},
    {"Hjemkaldelse", "knap_hjemkaldelse", "Hjemkald bøger", true},
    {"Udenkelt", "knap_udenkelt", "Udlån til en elev", true},
    {"bogholdelev", "knap_bogholdelev", "Hvem har bogen?", true},
    {"bogoversigt", "knap_bogoversigt", "Bogoversigt", true},
    {"sommerbestilling", "knap_sommerbestilling", "Bestil til næste år", true},
    {"aarsslutning", "knap_aarsslutning", "Årsafslutning", true},
    {"billeder", "knap_billeder", "Billedliste", true},
    {"startsms", "knap_sms", "Send SMS", true},
    {"password1?Telefonliste", "knap_telefonliste", "Telefonliste", true},
    {"password1?Adresseliste", "knap_adresseliste", "Adresseliste", true},
    {"password1?Skift", "knap_skiftpassword", "Skift password", true},
    {"Kantine", "knap_kantine", "Kantine (lukket)", false},
};

// The first letter of a name, whole: a Danish letter is two bytes in UTF-8, and cutting
// it in half would store a broken short name ("Morten \xc3.").
std::string firstLetter(std::string_view name) {
  // Steps past UTF-8 continuation bytes (top bits 10) after the first byte. "Ørsted" keeps two
  // bytes, "Morten" one, and an empty name gives an empty string.
  size_t n = name.empty() ? 0 : 1;
  while (n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) ++n;
  // Returns only the leading character and nothing after it.
  return std::string(name.substr(0, n));
}

// Only a to z change, so the result equals the text for non-ASCII bytes. writeClassLoans turns
// "Ma" into the status "MA".
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// A user name from a first name: lower-case letters, æ ø å written ae oe aa.
std::string userStem(std::string_view fornavn) {
  // Length is checked before each letter, so a two-letter spelling can push the stem to five
  // characters: "abcæ" gives "abcae", while "Søren" stops at "soer".
  std::string out;
  // Stops at a blank or hyphen, so only the first part of a double first name is used.
  for (size_t i = 0; i < fornavn.size() && out.size() < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(fornavn[i]);
    // Digits and other ASCII punctuation are skipped without ending the stem.
    if (c == ' ' || c == '-') break;
    // Capital ASCII letters are lowered by offset, so 'M' becomes 'm'.
    if (c >= 'A' && c <= 'Z')
      out += char(c - 'A' + 'a');
    else if (c >= 'a' && c <= 'z')
      out += char(c);
    else if (c == 0xC3 && i + 1 < fornavn.size()) {
      // Consumes the second byte of the two-byte sequence, whether or not it maps to a spelling.
      // Any other C3 letter therefore adds nothing.
      const unsigned char d = static_cast<unsigned char>(fornavn[++i]);
      // Each pair holds the capital and small form of one letter, so "Ærø" and "ærø" give the same
      // stem.
      if (d == 0x86 || d == 0xA6)
        out += "ae";
      else if (d == 0x98 || d == 0xB8)
        out += "oe";
      else if (d == 0x85 || d == 0xA5)
        out += "aa";
    }
  }
  // May be empty when the name starts with a blank, a hyphen or only unmapped bytes. The user name
  // is then just the number appended by the caller.
  return out;
}

// The name of class `c` (from 0) of a year: 1a .. 1z, then 1a2 .. 1z2, and so on.
std::string className(int year, int c) {
  // The letter cycles every 26 classes, and from the 27th a round number is appended: year 2, c =
  // 25 gives "2z", and c = 27 gives "2b2".
  std::string name = std::to_string(year) + char('a' + c % 26);
  // c / 26 + 1 is 2 for c from 26 to 51. So a scale of 2 (40 classes a year) ends at "1n2".
  if (c >= 26) name += std::to_string(c / 26 + 1);
  return name;
}

// Builds the whole school in memory, then writes every table through RowWriter on the given
// connection. All randomness comes from rng_, and later writers read the state that earlier steps
// leave in the builder's fields.
class DemoBuilder {
 public:
  // The small size ignores scale and uses 1; the large size raises a scale below 1 to 1. yearEnd_
  // is 365 days after the start of the school year.
  DemoBuilder(sqlite3* db, DemoSizeKind size, int scale, Day today)
      : db_(db),
        large_(size == DemoSizeKind::kLarge),
        scale_(large_ ? std::max(scale, 1) : 1),
        today_(today),
        yearStart_(schoolYearStart(today)),
        yearEnd_(yearStart_ + days(365)),
        rng_(kSeed) {}

  // The model steps make no rows. Writing follows them in an order the data needs: class loans
  // fill recalledLoans_ and teamBooks_ for the web orders. Individual loans top up counts_.loans.
  // Books take their totals from the loan counts, and next year's shortfalls use those totals.
  DemoCounts build(const fs::path& imageDir) {
    // Must run first: subjectOf and the teacher load vector are used by every later model step.
    makeSubjectsIndex();
    makeClassesAndStudents();
    makeElectives();
    assignTeachers();
    // The catalogue comes after the teachers, so its draws follow theirs in rng_'s sequence.
    makeCatalogue();

    writeStaff();
    writeSubjects();
    writeStudents();
    writeTeams();
    // Class loans run before individual loans; the small depot's loan target is the class-loan
    // count plus 160.
    writeClassLoans();
    writeWebOrders();
    writeIndividualLoans();
    // Only here is each title's out final, since no loan is written after writeIndividualLoans.
    writeBooks();
    writeReservations();
    // Reads each Book's total and out, so it must follow writeBooks.
    writeNextYear();
    writeSettings(imageDir);
    writePictures();
    return counts_;
  }

 private:
  // ---- model ----

  void makeSubjectsIndex() {
    // The map keys are views into demoSubjects()'s storage, so that list must outlive the builder.
    const auto& subjects = demoSubjects();
    for (size_t i = 0; i < subjects.size(); ++i) subjectIndex_[subjects[i].forkortelse] = int(i);
    // One zero per teacher, indexed like demoTeachers(). assignTeachers counts this year's team
    // assignments here.
    for (size_t t = 0; t < demoTeachers().size(); ++t) teacherLoad_.push_back(0);
  }

  // map::at throws std::out_of_range for an abbreviation that demoSubjects() lacks.
  int subjectOf(std::string_view abbreviation) const { return subjectIndex_.at(abbreviation); }

  void makeClassesAndStudents() {
    // Small: 6 classes a year, 18 in all. Large: 20 per scale unit a year, so a scale of 2 gives
    // 120 classes.
    const int classesPerYear = large_ ? 20 * scale_ : 6;
    // Numbers run on across years, so year 2's first student follows year 1's last.
    int64_t nextElevnr = 1001;
    for (int year = 1; year <= 3; ++year) {
      for (int c = 0; c < classesPerYear; ++c) {
        const std::string klasse = className(year, c);
        const size_t classTeam = teams_.size();
        // The class itself is a team whose name is the class name, with subject -1.
        teams_.push_back(Team{klasse, -1, "", year, {}, {}, 0});
        // The class team is listed first, so each student's teams start with the class and its
        // klasse column begins with it.
        std::vector<size_t> classTeams = {classTeam};
        for (std::string_view abbreviation : kYearSubjects[year - 1]) {
          // A subject team is named "<class> <abbreviation>", such as "1a Da".
          Team team{klasse + " " + std::string(abbreviation),
                    subjectOf(abbreviation),
                    klasse,
                    year,
                    {},
                    {},
                    0};
          // Language teams keep two fixed groups (elevhold.unr 1 and 2).
          if (abbreviation == "Sp" || abbreviation == "Ty") team.fixedGroups = 2;
          // The index is taken before push_back, so it is the position the team is moved into.
          classTeams.push_back(teams_.size());
          teams_.push_back(std::move(team));
        }
        // The large size draws from a higher floor than the small one.
        const int size = large_ ? rng_.between(32, 35) : rng_.between(31, 35);
        for (int s = 0; s < size; ++s) {
          // Post-increment: the student gets the current number and the next one goes up by one.
          Student student = makeStudent(nextElevnr++, klasse);
          const size_t index = students_.size();
          // Every student joins all of its class's teams, so all subject teams of a class have the
          // same members.
          for (size_t team : classTeams) {
            teams_[team].members.push_back(index);
            student.teams.push_back(team);
          }
          students_.push_back(std::move(student));
        }
        counts_.classes++;
      }
    }
  }

  // Draw order per student: gender, first name, a 10% second first name, surname, then a 15%
  // second surname placed in front.
  Student makeStudent(int64_t elevnr, const std::string& klasse) {
    Student s;
    s.elevnr = elevnr;
    const bool girl = rng_.percent(50);
    const auto& names = girl ? girlNames() : boyNames();
    s.fornavn = std::string(rng_.pick(names));
    if (rng_.percent(10)) s.fornavn += " " + std::string(rng_.pick(names));
    s.efternavn = std::string(rng_.pick(surnames()));
    if (rng_.percent(15)) s.efternavn = std::string(rng_.pick(surnames())) + " " + s.efternavn;
    s.stamklasse = klasse;
    return s;
  }

  // Runs after all classes exist, so candidates come from every class of the elective's year.
  void makeElectives() {
    for (const Elective& elective : kElectives) {
      std::vector<size_t> candidates;
      for (size_t i = 0; i < students_.size(); ++i)
        if (students_[i].stamklasse[0] == char('0' + elective.year)) candidates.push_back(i);
      rng_.shuffle(candidates);
      // The size draw is capped by the number of candidates.
      const size_t size = std::min(candidates.size(), size_t(rng_.between(22, 28)));
      candidates.resize(size);
      // Sorted back to index order after the shuffle, so members appear in elevnr order. That
      // order sets the elevhold rows.
      std::sort(candidates.begin(), candidates.end());
      const size_t index = teams_.size();
      teams_.push_back(Team{std::string(elective.name),
                            subjectOf(elective.subject),
                            "",
                            elective.year,
                            candidates,
                            {},
                            0});
      // Appended after the class teams, so a student's electives come last in the klasse column.
      for (size_t student : candidates) students_[student].teams.push_back(index);
    }
  }

  // The least loaded teacher of a subject (first in the staff list on a tie).
  size_t teacherFor(int subject, std::vector<int>& load, std::optional<size_t> except = {}) {
    const std::string_view abbreviation = demoSubjects()[subject].forkortelse;
    std::optional<size_t> best;
    const auto& teachers = demoTeachers();
    for (size_t t = 0; t < teachers.size(); ++t) {
      // except stops a shared team from getting the same teacher twice.
      if (except && *except == t) continue;
      if (teachers[t].mainSubject != abbreviation && teachers[t].secondSubject != abbreviation)
        continue;
      if (!best || load[t] < load[*best]) best = t;
    }
    // Thrown when the subject has no teacher besides the excluded one. teachersOf > 1 is checked
    // before a second pick for that reason.
    if (!best) throw data::DbError("no demo teacher teaches " + std::string(abbreviation));
    // Counting the pick spreads the next team of the subject to someone else.
    load[*best]++;
    return *best;
  }

  // Counts teachers with the subject as main or second subject. Callers test it before asking
  // teacherFor for a second, different teacher.
  size_t teachersOf(int subject) const {
    const std::string_view abbreviation = demoSubjects()[subject].forkortelse;
    size_t count = 0;
    for (const DemoTeacher& t : demoTeachers())
      if (t.mainSubject == abbreviation || t.secondSubject == abbreviation) count++;
    return count;
  }

  // Class teams get a coordinator by rotation, with no load count; subject and elective teams get
  // the least loaded teacher of their subject.
  void assignTeachers() {
    size_t teamNumber = 0;
    for (Team& team : teams_) {
      if (team.subject < 0) {
        // The class coordinator, round the staff room.
        team.teachers.push_back((teamNumber++ * 7) % demoTeachers().size());
        continue;
      }
      const size_t first = teacherFor(team.subject, teacherLoad_);
      team.teachers.push_back(first);
      // Now and then two teachers share a team.
      if (rng_.percent(7) && teachersOf(team.subject) > 1)
        team.teachers.push_back(teacherFor(team.subject, teacherLoad_, first));
    }
    // teams counts only subject and elective teams, not classes.
    counts_.teams = 0;
    for (const Team& team : teams_)
      if (team.subject >= 0) counts_.teams++;
  }

  std::string personName() {
    const std::string fornavn(rng_.pick(rng_.percent(50) ? girlNames() : boyNames()));
    return fornavn + " " + std::string(rng_.pick(surnames()));
  }

  // Walks the subjects' base titles round after round until the wanted count is reached. The first
  // round uses the base titles as they are.
  void makeCatalogue() {
    const size_t wanted = large_ ? 5000 : 150;
    const auto& subjects = demoSubjects();
    subjectBooks_.assign(subjects.size(), {});
    int64_t bognummer = 510000;
    // The wanted check sits in every loop level, so filling stops mid-round at exactly wanted
    // titles.
    for (int round = 0; books_.size() < wanted; ++round) {
      for (size_t s = 0; s < subjects.size() && books_.size() < wanted; ++s) {
        for (std::string_view base : subjects[s].titles) {
          if (books_.size() >= wanted) break;
          Book book;
          // Steps of 3 to 40 keep numbers increasing. The large catalogue ends below 510000 + 5000
          // × 40 = 710000.
          bognummer += rng_.between(3, 40);
          book.bognummer = bognummer;
          book.titel = std::string(base);
          // Later rounds name the edition after the round: round 1 adds ", 2. udgave".
          if (round > 0) book.titel += ", " + std::to_string(round + 1) + ". udgave";
          book.forfatter = personName();
          if (rng_.percent(25)) book.forfatter += " og " + personName();
          book.forlag = std::string(rng_.pick(publishers()));
          book.subject = int(s);
          book.ebog = rng_.percent(8);
          book.art = book.ebog ? "E-bog" : std::string(rng_.pick(bookKinds()));
          // Tens plus 9.95: a draw of 12 gives 129.95.
          book.pris = rng_.between(9, 44) * 10 + 9.95;
          if (!book.ebog) {
            // The shelf letter is 'A' plus the draw: 3 gives 'D'. E-books get no shelf, so plads
            // stays empty.
            const char shelf = char('A' + rng_.between(0, 11));
            book.plads = "Reol " + std::string(1, shelf) + "-" + std::to_string(rng_.between(1, 8));
          }
          book.svind = rng_.percent(20) ? rng_.between(1, 6) : 0;
          // subjectBooks_ and ebooks_ hold indexes into books_, so they are recorded before the
          // move.
          subjectBooks_[s].push_back(books_.size());
          if (book.ebog) ebooks_.push_back(books_.size());
          books_.push_back(std::move(book));
        }
      }
    }
    counts_.titles = books_.size();
  }

  // ---- writing ----

  std::string initials(size_t teacher) const {
    // Copies the initials out of the staff list.
    return std::string(demoTeachers()[teacher].initials);
  }

  // holdfuld.lærer: one teacher's initials, or several as ",AB,CD,".
  std::string teacherList(const Team& team) const {
    // One teacher is stored bare; two or more are wrapped, as in ",AB,CD,".
    if (team.teachers.size() == 1) return initials(team.teachers[0]);
    std::string list = ",";
    for (size_t t : team.teachers) list += initials(t) + ",";
    return list;
  }

  // Each teacher gets a login row in lptabel and a person row in elev2 whose class list is
  // ",Lærer,". The administrator gets only a login row.
  void writeStaff() {
    RowWriter lptabel(db_, "lptabel",
                      {"laerer", "kode", "cpr", "navn", "telefon", "email", "seneste_aarsslut"});
    RowWriter elev2(db_, "elev2",
                    {"elevnr", "fornavn", "efternavn", "kortnavn", "klasse", "stamklasse", "bruger",
                     "adresse", "postnr og by", "telefon", "tid"});
    // Staff numbers come after every student's (a scaled depot's students pass 9000).
    int64_t staffNumber = scale_ > 1 ? 100001 : 9001;
    for (size_t t = 0; t < demoTeachers().size(); ++t) {
      const DemoTeacher& teacher = demoTeachers()[t];
      const std::string name = std::string(teacher.fornavn) + " " + std::string(teacher.efternavn);
      // One number is drawn per teacher and used in both tables, so a teacher's two rows agree.
      const std::string phone = mobileNumber();
      // A few teachers have done last year's year-end recall.
      Value stamp = t % 5 == 0 ? Value(isoDate(yearStart_ - days(40)) + " 15:30:00") : Value();
      // cpr is left null. The e-mail local part is userStem of the initials, so capital initials
      // come out lowered.
      lptabel.insert({initials(t), demoPassword(teacher.initials), nullptr, name, phone,
                      userStem(teacher.initials) + "@nordvig-gym.example", stamp});
      // The short name is the first name plus the surname's whole first letter and a period.
      elev2.insert(
          {staffNumber++, std::string(teacher.fornavn), std::string(teacher.efternavn),
           std::string(teacher.fornavn) + " " + firstLetter(teacher.efternavn) + ".",
           ",Lærer,", "Lærer", nullptr, address(), std::string(rng_.pick(towns())), phone,
           nullptr});
    }
    // The administrator's row has no phone and no cpr.
    lptabel.insert({std::string(kDemoAdminInitials), demoPassword(kDemoAdminInitials), nullptr,
                    "Bogdepotet", nullptr, "bogdepot@nordvig-gym.example", nullptr});
    counts_.teachers = demoTeachers().size();
  }

  // Two digits from 20 to 31 plus a six-digit draw make an eight-digit number: 24 and 512345 give
  // "24512345".
  std::string mobileNumber() {
    const std::string prefix = std::to_string(rng_.between(20, 31));
    return prefix + std::to_string(rng_.between(100000, 999999));
  }

  // Street name, a blank, and a house number drawn from 1 to 120.
  std::string address() {
    const std::string street(rng_.pick(streets()));
    return street + " " + std::to_string(rng_.between(1, 120));
  }

  // Writes one fag2 row per subject, with the subject head in ansvar.
  void writeSubjects() {
    RowWriter fag2(db_, "fag2", {"navn", "forkortelse", "ansvar"});
    for (const DemoSubject& subject : demoSubjects()) {
      // The subject head: the first teacher with the subject as main subject, else as
      // second subject; a subject nobody teaches has none.
      std::string head;
      for (const DemoTeacher& t : demoTeachers())
        if (head.empty() && t.mainSubject == subject.forkortelse) head = std::string(t.initials);
      // The second pass only fills head when the first found no teacher with it as main subject.
      for (const DemoTeacher& t : demoTeachers())
        if (head.empty() && t.secondSubject == subject.forkortelse) head = std::string(t.initials);
      // A subject nobody teaches is stored with an empty ansvar.
      fag2.insert({std::string(subject.navn), std::string(subject.forkortelse), head});
    }
  }

  // Uses the same elev2 columns as writeStaff; the students' rows follow the staff rows.
  void writeStudents() {
    RowWriter elev2(db_, "elev2",
                    {"elevnr", "fornavn", "efternavn", "kortnavn", "klasse", "stamklasse", "bruger",
                     "adresse", "postnr og by", "telefon", "tid"});
    RowWriter blacklst(db_, "blacklst", {"elevnr"});
    for (const Student& s : students_) {
      std::string klasse = ",";
      // The klasse column lists every team with leading and trailing commas, such as ",1a,1a
      // Da,...,", class first.
      for (size_t team : s.teams) klasse += teams_[team].name + ",";
      std::string phone;
      // Below 75 a mobile number, 75 to 94 "landline/mobile", and above that an empty phone.
      const int kind = rng_.between(0, 99);
      // Most have a mobile number, some a landline before it ("landline/mobile"), a few none.
      if (kind < 75) {
        phone = mobileNumber();
      } else if (kind < 95) {
        const std::string landline = "98" + std::to_string(rng_.between(100000, 999999));
        phone = landline + "/" + mobileNumber();
      }
      // Below 60 null, 60 to 89 "0", otherwise a digit from 1 to 3 as text.
      const int tidKind = rng_.between(0, 99);
      Value tid = tidKind < 60   ? Value()
                  : tidKind < 90 ? Value("0")
                                 : Value(std::to_string(rng_.between(1, 3)));
      // The stem plus the elevnr: "Mads" as student 1001 becomes "mads1001".
      const std::string bruger = userStem(s.fornavn) + std::to_string(s.elevnr);
      // Only the first of a double first name goes into the short name, since find(' ') cuts
      // there. Without a blank, the whole name is kept.
      elev2.insert({s.elevnr, s.fornavn, s.efternavn,
                    s.fornavn.substr(0, s.fornavn.find(' ')) + " " + firstLetter(s.efternavn) + ".",
                    klasse, s.stamklasse, bruger, address(), std::string(rng_.pick(towns())), phone,
                    tid});
    }
    // The blacklist draws come after every student row, so they don't shift the students' draws.
    counts_.students = students_.size();
    // A few students may borrow nothing until they have settled their account.
    for (int i = 0; i < (large_ ? 10 : 2); ++i)
      blacklst.insert({students_[rng_.below(students_.size())].elevnr});
  }

  // Every team gets a holdfuld row, classes included, with null kode and fag; only subject teams
  // get holdlaer rows.
  void writeTeams() {
    RowWriter holdfuld(db_, "holdfuld", {"hold", "lærer", "antal", "kode", "fag"});
    RowWriter holdlaer(db_, "holdlaer", {"laerer", "hold", "kode"});
    RowWriter elevhold(db_, "elevhold", {"elevnr", "hold", "unr"});
    for (const Team& team : teams_) {
      const bool isClass = team.subject < 0;
      const DemoSubject* subject = isClass ? nullptr : &demoSubjects()[team.subject];
      // antal is the member count at write time, which makeElectives and makeClassesAndStudents
      // have fixed.
      holdfuld.insert({team.name, teacherList(team), int(team.members.size()),
                       isClass ? Value() : Value(std::string(subject->forkortelse)),
                       isClass ? Value() : Value(std::string(subject->navn))});
      if (!isClass)
        for (size_t t : team.teachers)
          holdlaer.insert({initials(t), team.name, std::string(subject->forkortelse)});
      // With two fixed groups, members alternate unr 1, 2, 1, 2 by position in members; other
      // teams store 0.
      for (size_t i = 0; i < team.members.size(); ++i)
        elevhold.insert({students_[team.members[i]].elevnr, team.name,
                         team.fixedGroups ? int(i % team.fixedGroups) + 1 : 0});
    }
  }

  // Picks `count` different books of a subject (all of them when it has fewer).
  std::vector<size_t> booksFor(int subject, size_t count) {
    std::vector<size_t> pool = subjectBooks_[subject];
    rng_.shuffle(pool);
    if (pool.size() > count) pool.resize(count);
    return pool;
  }

  // Each call makes a new 16-character tag: the fixed six-character prefix plus ten hex digits.
  std::string nextRfid() {
    // Multiplying by an odd number is a bijection on 40 bits, so tags never repeat.
    const uint64_t tag = (++rfidCounter_ * 0x9E3779B97Full) & 0xFFFFFFFFFFull;
    static const char* hex = "0123456789ABCDEF";
    std::string text = "E00401";
    // Shifts 36 down to 0 in steps of 4 print the 40 bits as ten hex digits, the most significant
    // first.
    for (int shift = 36; shift >= 0; shift -= 4) text += hex[(tag >> shift) & 0xF];
    return text;
  }

  // Appends one ud2 row unless the student holds the book already.
  bool lend(RowWriter& ud2, size_t student, size_t book, const std::string& registeredBy,
            const std::string& uddato, std::optional<Day> afleveres, Value kvitlist) {
    // Packs both indexes into one key; each index must fit in 32 bits.
    const uint64_t key = uint64_t(student) << 32 | book;
    // A false return happens before any draw, so duplicates don't advance rng_.
    if (!held_.insert(key).second) return false;
    Book& b = books_[book];
    // The RFID percent is only drawn for paper books, because ebog short-circuits it.
    const bool rfid = !b.ebog && rng_.percent(25);
    // One loan in twenty gets a fixed price from 50 to 300 in tens.
    Value fixpris = rng_.percent(5) ? Value(double(rng_.between(5, 30) * 10)) : Value();
    ud2.insert({students_[student].elevnr, b.bognummer, registeredBy, uddato,
                afleveres ? Value(isoDate(*afleveres)) : Value(), fixpris, b.ebog, kvitlist,
                rfid ? Value(nextRfid()) : Value()});
    // Counts the copy as out on the title; writeBooks turns this into bog2.antal and the base of
    // total.
    b.out++;
    counts_.loans++;
    return true;
  }

  // Class and individual loans share one column list, so their ud2 rows have the same shape.
  RowWriter makeUd2Writer() {
    return RowWriter(db_, "ud2",
                     {"elevnummer", "bognummer", "registreret_af", "uddato", "afleveres", "fixpris",
                      "ebog", "kvitlist", "RFID"});
  }

  // Each subject or elective team gets a few distinct titles of its subject, a hold2win row each,
  // and an ud2 loan per member.
  void writeClassLoans() {
    RowWriter hold2win(db_, "hold2win",
                       {"holdnr", "bognummer", "status", "lærer", "uddato", "fag", "hjemkaldt",
                        "hjemdato", "aendret", "Hjem_antal"});
    RowWriter ud2 = makeUd2Writer();
    int recallTurn = 0;
    for (size_t t = 0; t < teams_.size(); ++t) {
      const Team& team = teams_[t];
      if (team.subject < 0) continue;
      const std::string abbreviation(demoSubjects()[team.subject].forkortelse);
      // Large teams get 2 or 3 titles, small teams 1 or 2. booksFor gives fewer if the subject has
      // fewer.
      const size_t titles = large_ ? rng_.between(2, 3) : rng_.between(1, 2);
      for (size_t book : booksFor(team.subject, titles)) {
        // The hand-out is 7 to 20 days into the school year, but never after today.
        Day uddato = std::min(today_, yearStart_ + days(rng_.between(7, 20)));
        // Recalled loans: past, today and future recall dates in turn.
        bool recalled = rng_.percent(12);
        std::string status;
        const int roll = rng_.between(0, 99);
        // Rolls 0–9 give "AL", 10–17 the subject in capitals, 18–20 "AX", 21–23 "AF", and the rest
        // an empty status.
        if (roll < 10)
          status = "AL";
        else if (roll < 18)
          status = upperAscii(abbreviation);
        else if (roll < 21)
          status = "AX";
        else if (roll < 24)
          status = "AF";
        // An "AF" loan is always recalled, on top of the 12% draw.
        if (status == "AF") recalled = true;
        std::optional<Day> hjemdato;
        if (recalled) {
          // Recalled loans take past, today and future dates in turn across all teams: the first
          // is in the past, the second today.
          const int turn = recallTurn++ % 3;
          Day day = turn == 0   ? today_ - days(rng_.between(1, 30))
                    : turn == 1 ? today_
                                : today_ + days(rng_.between(1, 30));
          // Keeps the recall date on or after the hand-out date.
          hjemdato = std::max(day, uddato);
        }
        // Only loans with a status get a change date: up to 30 days ago, but not before the
        // hand-out.
        Value aendret = status.empty()
                            ? Value()
                            : Value(isoDate(std::max(uddato, today_ - days(rng_.between(0, 30)))));
        // Now and then the depot does not know the teacher of a loan.
        Value teacher = rng_.percent(3) ? Value() : Value(initials(team.teachers[0]));
        hold2win.insert({team.name, books_[book].bognummer, status, teacher, isoDate(uddato),
                         abbreviation, recalled, hjemdato ? Value(isoDate(*hjemdato)) : Value(),
                         aendret, nullptr});
        counts_.classLoans++;
        // The first two recalled loans are kept for the web recalls that writeWebOrders writes.
        if (recalled && recalledLoans_.size() < 2) recalledLoans_.push_back({t, book, *hjemdato});
        // Records team and book, so the web orders choose a book the team doesn't have yet.
        teamBooks_.insert(uint64_t(t) << 32 | book);
        // kvitlist is 1000 plus the team index: team 5 gives 1005. A student who already holds the
        // book, through another team, is skipped by lend.
        for (size_t student : team.members)
          lend(ud2, student, book, "", isoDate(uddato), hjemdato, Value(1000 + int(t)));
      }
    }
  }

  // A recalled class loan kept for writeWebOrders; hjemdato is the recall date.
  struct RecalledLoan {
    size_t team, book;
    Day hjemdato;
  };

  // Web actions waiting for the depot: two recalls made on the recall page, then three
  // orders of the first teacher (status "BS" in hold2win), one narrowed to a sub-group.
  void writeWebOrders() {
    // The two recall rows and the three order rows share this writer; recalls have a null resnr
    // and udlever false.
    RowWriter webbestil(db_, "webbestil",
                        {"resnr", "laerer", "holdnavn", "bognummer", "titel", "antal", "udlever",
                         "kommentar", "Dato"});
    // A second writer on hold2win with a different column list from writeClassLoans. The order
    // rows fill status "BS" and leave the unnamed fields null.
    RowWriter hold2win(db_, "hold2win",
                       {"holdnr", "bognummer", "hold2win_felt3", "status", "lærer",
                        "hold2win_felt6", "uddato", "hold2win_felt8", "hold2win_felt9", "fag"});
    RowWriter subgroup(db_, "webbestil_elev",
                       {"laerer", "hold", "bognummer", "elevnummer", "Slutdato"});
    // Runs once for each of the at most two recalled loans, each at 14:05 on its recall day, or
    // today if that is later.
    for (const RecalledLoan& loan : recalledLoans_) {
      const Team& team = teams_[loan.team];
      webbestil.insert({nullptr, initials(team.teachers[0]), team.name, books_[loan.book].bognummer,
                        books_[loan.book].titel, int(team.members.size()), false, nullptr,
                        isoDate(std::min(loan.hjemdato, today_)) + " 14:05:00"});
    }
    int resnr = 0;
    // Stops after three orders or when the teams run out. Only teams whose first teacher is staff
    // member 0 qualify.
    for (size_t t = 0; t < teams_.size() && resnr < 3; ++t) {
      const Team& team = teams_[t];
      if (team.subject < 0 || team.teachers[0] != 0) continue;
      std::optional<size_t> book;
      // Takes the first title of the team's subject, in catalogue order, that the team has no loan
      // of.
      for (size_t candidate : subjectBooks_[team.subject])
        if (!teamBooks_.count(uint64_t(t) << 32 | candidate)) {
          book = candidate;
          break;
        }
      // A team without a free title is skipped and does not use a resnr.
      if (!book) continue;
      ++resnr;
      const Book& b = books_[*book];
      // Indexed by resnr - 1: the first order has no comment, the second a hand-out date 14 days
      // on, the third a class set note.
      const std::string comments[] = {
          "", "Udleveres: " + danishDate(today_ + days(14)) + "; Gerne inden emnet starter",
          "Klassesæt; Til projektforløb"};
      // The minute is 10 + 7 × resnr: orders 1, 2 and 3 are stamped 08:17, 08:24 and 08:31.
      webbestil.insert({resnr, initials(0), team.name, b.bognummer, b.titel,
                        int(team.members.size()), true, comments[resnr - 1],
                        isoDate(today_) + " 08:" + twoDigits(unsigned(10 + resnr * 7)) + ":00"});
      hold2win.insert({team.name, b.bognummer, nullptr, "BS", initials(0), nullptr, isoDate(today_),
                       nullptr, false, std::string(demoSubjects()[team.subject].forkortelse)});
      counts_.classLoans++;
      // Only the first order is narrowed, to the first half of the members: 33 members give 16
      // rows.
      if (resnr == 1)
        for (size_t i = 0; i < team.members.size() / 2; ++i)
          subgroup.insert(
              {initials(0), team.name, b.bognummer, students_[team.members[i]].elevnr, nullptr});
    }
  }

  // Loans to single students: from the depot, recalled and overdue, due soon, reserved by
  // a teacher (hand-out date 01-01-1990, not signed for), registered on the web, e-books.
  void writeIndividualLoans() {
    // A fresh writer on ud2; rows follow the class loans.
    RowWriter ud2 = makeUd2Writer();
    RowWriter enkelt(db_, "webbestil_elev",
                     {"laerer", "hold", "bognummer", "elevnummer", "Slutdato"});
    // Large: 60000 per scale unit, counting class loans. Small: the class loans plus 160 more.
    const size_t wanted = large_ ? 60000 * size_t(scale_) : counts_.loans + 160;
    // Clamped at 0 so a today before the school year starts still draws a valid day offset.
    const int schoolDays = std::max(0, int((today_ - yearStart_).count()));
    // Runs until enough loans are written. A draw that lend rejects as a duplicate adds nothing,
    // and the loop draws again.
    while (counts_.loans < wanted) {
      const size_t student = rng_.below(students_.size());
      const int kind = rng_.between(0, 99);
      // Kind 90 and up lends an e-book when the catalogue has any; otherwise that kind falls to
      // the web branch below.
      const bool ebook = kind >= 90 && !ebooks_.empty();
      const size_t book = ebook ? ebooks_[rng_.below(ebooks_.size())] : rng_.below(books_.size());
      const Day handedOut = yearStart_ + days(rng_.between(0, schoolDays));
      // Under 45 and all e-books: no due date. 45–59: due in the past. 60–67: due within 14 days.
      // 68–77: teacher reservations. The rest: web registrations.
      if (kind < 45 || ebook) {
        lend(ud2, student, book, "", isoDate(handedOut), std::nullopt, Value(rng_.between(1, 400)));
      } else if (kind < 60) {
        // Overdue loans are due 1 to 25 days ago, but not before their hand-out.
        const Day due = std::max(handedOut, today_ - days(rng_.between(1, 25)));
        lend(ud2, student, book, "", isoDate(handedOut), due, Value(rng_.between(1, 400)));
      } else if (kind < 68) {
        const Day due = today_ + days(rng_.between(1, 14));
        lend(ud2, student, book, "", isoDate(handedOut), due, Value(rng_.between(1, 400)));
      } else if (kind < 78) {
        // The fixed hand-out date marks the reservation, and kvitlist holds a negative number from
        // -1 to -9.
        lend(ud2, student, book, "", "1990-01-01", std::nullopt, Value(-rng_.between(1, 9)));
      } else {
        const size_t teacher = rng_.below(demoTeachers().size());
        const Day day = std::max(yearStart_, today_ - days(rng_.between(0, 10)));
        // A duplicate loan skips its webbestil_elev row too, so no order lacks its ud2 row.
        if (!lend(ud2, student, book, initials(teacher), isoDate(day), std::nullopt, Value()))
          continue;
        const std::chrono::year_month_day ymd{today_};
        // After June the end date is 1 June of next year; in June or before it is this year's.
        const int juneYear = int(ymd.year()) + (unsigned(ymd.month()) > 6 ? 1 : 0);
        const Value ends[] = {Value(),
                              Value(danishDate(today_ + days(7))),
                              Value(danishDate(today_ + days(14))),
                              Value(danishDate(today_ + days(30))),
                              Value(danishDate(today_ + days(90))),
                              Value("01-06-" + std::to_string(juneYear))};
        // The end is one of six choices, and the first one leaves Slutdato null.
        enkelt.insert({initials(teacher), "EnkeltUd", books_[book].bognummer,
                       students_[student].elevnr, ends[rng_.below(6)]});
      }
    }
  }

  // Runs after every loan, so out is final. bog2.antal stores out and total is out plus spare
  // copies.
  void writeBooks() {
    RowWriter bog2(db_, "bog2",
                   {"bognummer", "titel", "forfatter", "forlag", "fag", "antal", "total", "pris",
                    "ebog", "art", "plads", "svind"});
    RowWriter eannumre(db_, "eannumre", {"ean", "isbn", "bognummer"});
    for (Book& b : books_) {
      const int roll = rng_.between(0, 99);
      // E-books get 200 spare. Paper rolls under 25 get 0–3, under 90 get 5–40, and the rest
      // 41–120.
      b.total = b.ebog      ? b.out + 200
                : roll < 25 ? b.out + rng_.between(0, 3)
                : roll < 90 ? b.out + rng_.between(5, 40)
                            : b.out + rng_.between(41, 120);
      bog2.insert({b.bognummer, b.titel, b.forfatter, b.forlag,
                   std::string(demoSubjects()[b.subject].navn), b.out, b.total, b.pris, b.ebog,
                   b.art, b.plads, b.svind});
      // E-books get a bog2 row but no EAN.
      if (b.ebog) continue;
      // A Danish ISBN-13 (978-87-...) made unique by the book number, with its check digit.
      std::string digits = "97887" + std::to_string(b.bognummer) + char('0' + rng_.between(0, 9));
      int sum = 0;
      // Weights alternate 1 and 3 from the first digit.
      for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
      // The check digit brings the weighted sum to a multiple of ten: sum 87 gives 3, and sum 90
      // gives 0.
      digits += char('0' + (10 - sum % 10) % 10);
      // The ISBN splits the 13 digits as 3-2-6-1-1. This relies on the book number being six
      // digits.
      eannumre.insert({digits,
                       digits.substr(0, 3) + "-" + digits.substr(3, 2) + "-" + digits.substr(5, 6) +
                           "-" + digits.substr(11, 1) + "-" + digits.substr(12),
                       b.bognummer});
    }
  }

  // Writes the wanted number of reservations. The first three go to the first teacher's teams when
  // that teacher has any, the rest to random subject teams.
  void writeReservations() {
    RowWriter reservation(db_, "reservation",
                          {"resnr", "bognummer", "laerer", "hold", "uddato", "hjemdato", "oprettet",
                           "antal", "redigeret", "titel"});
    const int wanted = large_ ? 120 : 14;
    std::vector<size_t> firstTeachersTeams;
    for (size_t t = 0; t < teams_.size(); ++t)
      if (teams_[t].subject >= 0 && teams_[t].teachers[0] == 0) firstTeachersTeams.push_back(t);
    for (int resnr = 1; resnr <= wanted; ++resnr) {
      size_t t;
      if (resnr <= 3 && !firstTeachersTeams.empty()) {
        // Starts at index 1, not 0: with two teams, resnr 1, 2 and 3 pick teams 1, 0 and 1.
        t = firstTeachersTeams[resnr % firstTeachersTeams.size()];
      } else {
        // Draws again until it finds a subject team, since class teams have no subject books.
        do t = rng_.below(teams_.size());
        while (teams_[t].subject < 0);
      }
      const Team& team = teams_[t];
      const Book& b =
          books_[subjectBooks_[team.subject][rng_.below(subjectBooks_[team.subject].size())]];
      Value uddato, hjemdato;
      const int roll = rng_.between(0, 99);
      // The start is 5 to 60 days ahead. Rolls under 15, or starts past the school year's end,
      // leave both dates null.
      const Day from = today_ + days(rng_.between(5, 60));
      if (roll >= 15 && from < yearEnd_) {
        uddato = danishDate(from);
        // From roll 30 a return date follows 5 to 45 days on, capped at the end of the school
        // year.
        if (roll >= 30) hjemdato = danishDate(std::min(yearEnd_, from + days(rng_.between(5, 45))));
      }
      // About one in ten is marked "SL" in redigeret; titel holds "Bognummer=" and the number.
      reservation.insert({resnr, b.bognummer, initials(team.teachers[0]), team.name, uddato,
                          hjemdato, isoDate(today_ - days(rng_.between(1, 30))),
                          int(team.members.size()), rng_.percent(10) ? Value("SL") : Value(),
                          "Bognummer=" + std::to_string(b.bognummer)});
      counts_.reservations++;
    }
  }

  // Next year's teams (this year's classes one year on, and new first-year classes) and
  // the teachers' orders for them, some with a shortfall or stopped by a subject head.
  void writeNextYear() {
    // Plans next year's teams and orders using a local load vector, so this year's load counts
    // don't change.
    std::vector<NextYearTeam> nextTeams;
    std::vector<int> load(demoTeachers().size(), 0);
    const int classesPerYear = large_ ? 20 * scale_ : 6;
    for (int year = 1; year <= 3; ++year) {
      for (int c = 0; c < classesPerYear; ++c) {
        // Next year's class `year` is this year's class `year - 1`, or a new class.
        const std::string now = className(year - 1, c);
        const std::string next = className(year, c);
        // Drawn for every class, even when the current class then sets the size.
        int size = rng_.between(27, 32);
        for (const Team& team : teams_)
          if (team.subject < 0 && team.name == now)
            size = int(team.members.size()) - rng_.between(0, 2);
        for (std::string_view abbreviation : kYearSubjects[year - 1]) {
          const int subject = subjectOf(abbreviation);
          std::optional<size_t> teacher;
          // Keeps the teacher of the class's current team in that subject. Subjects new to the
          // year (such as "Ke" in year 2) find none and fall back to teacherFor.
          for (const Team& team : teams_)
            if (team.klasse == now && team.subject == subject) teacher = team.teachers[0];
          if (!teacher) teacher = teacherFor(subject, load);
          std::string laerer = initials(*teacher);
          // One team in ten gets a second, different teacher, but only when the subject has more
          // than one teacher.
          if (rng_.percent(10) && teachersOf(subject) > 1)
            laerer += "," + initials(teacherFor(subject, load, *teacher));
          nextTeams.push_back({next + " " + std::string(abbreviation), laerer, size, subject});
        }
      }
    }
    RowWriter holdfremtid(db_, "holdfremtid", {"holdnavn", "lærer", "antal", "fag"});
    for (const NextYearTeam& team : nextTeams)
      holdfremtid.insert({team.holdnavn, team.laerer, team.antal,
                          std::string(demoSubjects()[team.subject].forkortelse)});

    struct Order {
      size_t team, book;
      std::string status;
    };
    std::vector<Order> orders;
    std::unordered_set<uint64_t> ordered;
    // Tries at most twenty times the wanted number, so duplicate draws can leave fewer orders but
    // never loop forever.
    const size_t wanted = large_ ? 450 : 45;
    const std::string firstTeacher = initials(0);
    std::vector<size_t> firstTeachersTeams;
    // Both sides are wrapped in commas, so initials match whole entries: ",AB,CD," finds ",CD,"
    // but not part of a longer set of initials.
    for (size_t t = 0; t < nextTeams.size(); ++t)
      if (("," + nextTeams[t].laerer + ",").find("," + firstTeacher + ",") != std::string::npos)
        firstTeachersTeams.push_back(t);
    for (size_t attempt = 0; orders.size() < wanted && attempt < wanted * 20; ++attempt) {
      // The first six orders rotate through the first teacher's teams; the rest use random teams.
      const size_t t = orders.size() < 6 && !firstTeachersTeams.empty()
                           ? firstTeachersTeams[orders.size() % firstTeachersTeams.size()]
                           : rng_.below(nextTeams.size());
      // 15% of orders take a book of another subject; those rows get "*" in forceres.
      const int subject =
          rng_.percent(85) ? nextTeams[t].subject : int(rng_.below(demoSubjects().size()));
      const size_t book = subjectBooks_[subject][rng_.below(subjectBooks_[subject].size())];
      // A duplicate team and book pair uses an attempt but adds no order.
      if (!ordered.insert(uint64_t(t) << 32 | book).second) continue;
      // Rolls under 45 leave the status empty, then "OK" up to 64, "EJ" up to 74, "SF" up to 86,
      // and "UD" for the rest.
      const int roll = rng_.between(0, 99);
      orders.push_back({t, book,
                        roll < 45   ? ""
                        : roll < 65 ? "OK"
                        : roll < 75 ? "EJ"
                        : roll < 87 ? "SF"
                                    : "UD"});
    }
    // The shortfall of a book: ordered copies beyond those on the shelf, on every order.
    std::map<size_t, int> demand;
    // Adds up the expected sizes of every team ordering each book.
    for (const Order& order : orders) demand[order.book] += nextTeams[order.team].antal;
    RowWriter holdmidl(db_, "holdmidl",
                       {"resnr", "holdnavn", "bognummer", "fag", "status", "manko", "forceres"});
    int resnr = 0;
    for (const Order& order : orders) {
      const NextYearTeam& team = nextTeams[order.team];
      const Book& b = books_[order.book];
      // The shortfall is total demand minus copies not lent out, and never below 0. Demand 90,
      // total 60 and out 40 give 70. Every order of that book carries the same figure.
      const int manko = std::max(0, demand[order.book] - (b.total - b.out));
      holdmidl.insert({++resnr, team.holdnavn, b.bognummer,
                       std::string(demoSubjects()[team.subject].forkortelse), order.status, manko,
                       b.subject != team.subject ? Value("*") : Value()});
    }
    counts_.nextYearOrders = orders.size();
  }

  // Writes the start-page buttons and their pictures, the single webparam row, the ftp row and the
  // canteen's menu groups and items.
  void writeSettings(const fs::path& imageDir) {
    RowWriter webknapper(db_, "webknapper", {"knapnavn", "sti", "aktiv"});
    std::vector<ButtonPicture> buttons;
    for (const Function& f : kFunctions) {
      // Rows and pictures are written in kFunctions order; the inactive canteen button still gets
      // a picture.
      webknapper.insert({std::string(f.knapnavn), std::string(f.sti), f.aktiv});
      buttons.push_back({std::string(f.knapnavn), std::string(f.label)});
    }
    // The pictures go to imageDir on disk, outside the transaction, so a rollback leaves them
    // behind.
    drawButtonPictures(imageDir, buttons);

    // Colours are stored blue-green-red: FAF0E6 shows as #E6F0FA.
    RowWriter webparam(
        db_, "webparam",
        {"hjemkaldte", "lectiokode", "webmuno_elevnavne", "billede", "farve", "startfarve",
         "Bestil", "Hjemkald", "vis_ikke_menu", "elevnavn", "websmtpuser", "ej_forts_fjern",
         "stylesheet", "webkode", "datovalg", "valg", "art", "valgtekst", "medtag_pris"});
    // One settings row, with values in the order of the columns above; valg lists choices ended by
    // '$'.
    webparam.insert({"Du har #ANTAL hjemkaldte bøger, som skal afleveres i bogdepotet straks",
                     "nordvig", 0, "WebMUNO farvekode", "FAF0E6", "FBF7F4", true, true, false, true,
                     "depot", false, nullptr, "Brugernavn", true,
                     "Klassesæt$Halvt klassesæt$Kun lærereksemplar$", true, "Omfang", true});

    RowWriter ftp(db_, "ftp", {"LMS_sign"});
    ftp.insert({"NVG"});

    RowWriter kantinemenu(db_, "kantinemenu", {"gruppe", "sti", "Beskrivelse"});
    RowWriter varer(db_, "varer", {"gruppe", "navn", "pris"});
    struct Item {
      const char *group, *name;
      double price;
    };
    // The first column is true for the three groups that are open and false for the hot meal.
    kantinemenu.insert({true, "sandwich", "Sandwich og boller"});
    kantinemenu.insert({true, "drikke", "Drikkevarer"});
    kantinemenu.insert({true, "frugt", "Frugt og snacks"});
    kantinemenu.insert({false, "varmmad", "Dagens ret"});
    for (const Item& item : std::vector<Item>{{"sandwich", "Kyllingesandwich", 32},
                                              {"sandwich", "Rugbrød med ost", 18},
                                              {"sandwich", "Grovbolle med æg", 16},
                                              {"drikke", "Kakaomælk", 12},
                                              {"drikke", "Danskvand", 10},
                                              {"drikke", "Appelsinjuice", 14},
                                              {"frugt", "Æble", 5},
                                              {"frugt", "Banan", 5},
                                              {"frugt", "Gulerodsstave", 8},
                                              {"varmmad", "Lasagne", 38}})
      varer.insert({item.group, item.name, item.price});
  }

  void writePictures() {
    // Each student gets one of the shared portraits, chosen by elevnr modulo their number.
    const std::vector<std::string> portraits = drawPortraits(kPortraitCount);
    RowWriter billeder(db_, "billeder", {"elevnr", "Billede"});
    for (const Student& s : students_)
      billeder.insert({s.elevnr, Value::blob(&portraits[s.elevnr % portraits.size()])});
  }

  // The connection owned by the caller; each RowWriter writes through it.
  sqlite3* db_;
  bool large_;
  int scale_;  // the large depot's students, classes and loans times this
  Day today_, yearStart_, yearEnd_;
  Prng rng_;
  DemoCounts counts_;
  // Maps an abbreviation to its index in demoSubjects(); filled once by makeSubjectsIndex.
  std::map<std::string_view, int> subjectIndex_;
  // This year's count of teams per teacher, indexed like demoTeachers(), for teacherFor.
  std::vector<int> teacherLoad_;
  std::vector<Student> students_;
  std::vector<Team> teams_;
  std::vector<Book> books_;
  // Book indexes per subject index, in catalogue order.
  std::vector<std::vector<size_t>> subjectBooks_;
  std::vector<size_t> ebooks_;
  std::unordered_set<uint64_t> held_;       // student << 32 | book
  std::unordered_set<uint64_t> teamBooks_;  // team << 32 | book
  // At most two, filled by writeClassLoans and read by writeWebOrders.
  std::vector<RecalledLoan> recalledLoans_;
  // Counts tags issued; nextRfid increments it before use.
  uint64_t rfidCounter_ = 0;
};

}  // namespace

// localtime_r is the POSIX reentrant form. tm_year counts from 1900 and tm_mon from 0, hence the
// offsets.
std::chrono::sys_days localToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return makeDay(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
}

// Writes every row inside one transaction, so a failed build leaves none of its rows in the depot.
DemoCounts buildDemoDepot(Depot& depot, DemoSizeKind size, const fs::path& imageDir, Day today, int scale) {
  depot.execute("BEGIN");
  try {
    DemoCounts counts = DemoBuilder(depot.handle(), size, scale, today).build(imageDir);
    depot.execute("COMMIT");
    return counts;
  } catch (...) {
    // The rollback's result is ignored, so the first exception is the one that reaches the caller.
    sqlite3_exec(depot.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace tool
