// The demo school's word lists (see demo_data.h).
#include "tool/demo_data.h"

namespace tool {

// Each list is a function-local static, built on the first call (C++ makes that start thread-safe)
// and handed out by reference, so repeated calls cost nothing and return the same object. The
// views point at string literals and stay valid for the whole run. Names with æ, ø or å are UTF-8,
// so size() counts their bytes: "Søs" has size 4.
const std::vector<std::string_view>& girlNames() {
  static const std::vector<std::string_view> names = {
      "Emma",     "Ida",    "Clara",  "Freja",    "Sofie",  "Anna",  "Laura",  "Alma",
      "Karla",    "Ella",   "Maja",   "Josefine", "Olivia", "Agnes", "Nora",   "Mathilde",
      "Caroline", "Sara",   "Emilie", "Cecilie",  "Frida",  "Signe", "Astrid", "Liva",
      "Asta",     "Silje",  "Malou",  "Marie",    "Julie",  "Line",  "Amalie", "Rebekka",
      "Nanna",    "Esther", "Søs",    "Ellen",    "Thea",   "Vigga", "Åse",    "Johanne"};
  return names;
}

// Forty names, the same count as girlNames(), so a single index in 0–39 is valid in both lists.
const std::vector<std::string_view>& boyNames() {
  static const std::vector<std::string_view> names = {
      "William", "Noah",    "Oscar",     "Lucas",  "Victor",  "Malthe",    "Emil",  "Frederik",
      "Oliver",  "Magnus",  "Carl",      "Alfred", "Elias",   "Valdemar",  "Aksel", "Anton",
      "August",  "Mikkel",  "Johan",     "Storm",  "Felix",   "Christian", "Mads",  "Rasmus",
      "Jonas",   "Tobias",  "Sebastian", "Gustav", "Asger",   "Søren",     "Bjørn", "Anders",
      "Laurits", "Theodor", "Villads",   "Kasper", "Nikolaj", "Mathias",   "Jeppe", "Bertram"};
  return names;
}

// Seventy-five surnames, so an index must be reduced by this list's own size, not the first-name
// lists' 40: taking i % 40 would never reach "Simonsen" (index 40) or anything after it.
const std::vector<std::string_view>& surnames() {
  static const std::vector<std::string_view> names = {
      "Nielsen",    "Jensen",     "Hansen",     "Pedersen",     "Andersen",    "Christensen",
      "Larsen",     "Sørensen",   "Rasmussen",  "Jørgensen",    "Petersen",    "Madsen",
      "Kristensen", "Olsen",      "Thomsen",    "Christiansen", "Poulsen",     "Johansen",
      "Møller",     "Mortensen",  "Knudsen",    "Jakobsen",     "Mikkelsen",   "Frederiksen",
      "Laursen",    "Henriksen",  "Lund",       "Schmidt",      "Holm",        "Kjær",
      "Bak",        "Østergaard", "Dam",        "Vestergaard",  "Eriksen",     "Nørgaard",
      "Bach",       "Friis",      "Lauridsen",  "Clausen",      "Simonsen",    "Svendsen",
      "Mogensen",   "Iversen",    "Berg",       "Andreasen",    "Jeppesen",    "Dahl",
      "Winther",    "Hald",       "Lindberg",   "Skov",         "Toft",        "Kjeldsen",
      "Bruun",      "Krogh",      "Graversen",  "Overgaard",    "Villadsen",   "Juhl",
      "Brandt",     "Ravn",       "Koch",       "Thygesen",     "Søndergaard", "Gregersen",
      "Nygaard",    "Bech",       "Kirkegaard", "Aagaard",      "Ebbesen",     "Lykke",
      "Højgaard",   "Storgaard",  "Fisker"};
  return names;
}

// Eighteen street names with no entry repeated, so each is equally likely under a uniform index.
const std::vector<std::string_view>& streets() {
  static const std::vector<std::string_view> names = {
      "Skolevej",    "Strandvejen", "Kirkegade",    "Møllevej",   "Birkealle", "Engtoften",
      "Søndergade",  "Ahornvej",    "Præstevænget", "Havnegade",  "Lærkevej",  "Fjordbakken",
      "Klitrosevej", "Åbrinken",    "Nørregade",    "Bøgevænget", "Markvej",   "Granly"};
  return names;
}

// Each entry is a four-digit postcode and a town joined by one space. "9990 Nordvig" is listed
// three times among nine, so a uniform index gives that town one time in three (indexes 0, 1 and
// 2) and each other town one time in nine.
const std::vector<std::string_view>& towns() {
  static const std::vector<std::string_view> names = {
      "9990 Nordvig", "9990 Nordvig",   "9990 Nordvig",  "9991 Havbo", "9992 Lyngstrup",
      "9993 Egelund", "9994 Sønderkær", "9995 Bakkedal", "9996 Åstrup"};
  return names;
}

// Eight publisher names, all distinct, with no town or postcode attached.
const std::vector<std::string_view>& publishers() {
  static const std::vector<std::string_view> names = {
      "Fjordforlaget", "Skolebogshuset", "Kattegat Forlag",     "Lindegaard & Søn",
      "Forlaget Ravn", "Nordlys Forlag", "Forlaget Læsehesten", "Gymnasieforlaget"};
  return names;
}

// "Grundbog" stands three times among eight, so a uniform index gives it with odds 3 in 8 (indexes
// 0–2) and each other kind 1 in 8. The repeats weight the common kind without a separate weight
// table.
const std::vector<std::string_view>& bookKinds() {
  static const std::vector<std::string_view> kinds = {"Grundbog",     "Grundbog",     "Grundbog",
                                                      "Antologi",     "Tekstsamling", "Opslagsbog",
                                                      "Arbejdshæfte", "Roman"};
  return kinds;
}

// Twenty subjects with 95 titles between them, from ten for Dansk down to two for Informatik and
// Latin. Each entry aggregate-initialises a DemoSubject in field order: full name, two-letter
// abbreviation, then the title list. Every abbreviation is distinct, and every subject in
// demoTeachers() is one of them; "La" is the only one no teacher lists.
const std::vector<DemoSubject>& demoSubjects() {
  static const std::vector<DemoSubject> subjects = {
      {"Dansk",
       "Da",
       {"Dansk i brug", "Litteraturens veje", "Tekster fra Guldalderen", "Moderne dansk lyrik",
        "Sproget og medierne", "Romanen om havet", "Kortprosa fra 1900-tallet", "Grammatik og stil",
        "Det moderne gennembrud", "Fortællinger fra Vestkysten"}},
      {"Engelsk",
       "En",
       {"English Matters", "Voices of the Commonwealth", "Short Stories for Upper Secondary",
        "The Modern Novel", "Grammar in Context", "Media and Society", "Poems and Songs"}},
      {"Matematik",
       "Ma",
       {"Matematik A1", "Matematik A2", "Matematik A3", "Matematik B1", "Matematik B2",
        "Formelsamling til gymnasiet", "Differentialregning trin for trin",
        "Statistik og sandsynlighed"}},
      {"Historie",
       "Hi",
       {"Danmarkshistorie i overblik", "Verden efter 1945", "Oldtid og middelalder",
        "Kilder til Besættelsen", "Revolutionernes tidsalder", "Kolde Krig og ny verden",
        "Historiske metoder"}},
      {"Samfundsfag",
       "Sa",
       {"Samfundet i dag", "Politik og magt", "Økonomi for gymnasiet", "Sociologi i praksis",
        "Internationale forhold", "Metode i samfundsfag"}},
      {"Fysik",
       "Fy",
       {"Fysik C", "Fysik B", "Fysik A - bølger og lys", "Energi og klima", "Eksperimenter i fysik",
        "Kvantefysik for begyndere"}},
      {"Kemi",
       "Ke",
       {"Kemi C", "Kemi B", "Organisk kemi", "Kemiske beregninger", "Laboratoriebogen"}},
      {"Biologi",
       "Bi",
       {"Biologi C", "Biologi B", "Genetik og evolution", "Økologi i Danmark",
        "Menneskets fysiologi", "Bioteknologi i dag"}},
      {"Naturgeografi",
       "Ng",
       {"Naturgeografi C", "Vejr og klima", "Jorden under os", "Atlas til gymnasiet"}},
      {"Tysk",
       "Ty",
       {"Deutsch aktuell", "Kurzgeschichten", "Grammatik kompakt", "Deutschland heute"}},
      {"Fransk", "Fr", {"Le français en marche", "Nouvelles françaises", "Grammaire pratique"}},
      {"Spansk",
       "Sp",
       {"Español para ti", "Cuentos latinoamericanos", "Gramática básica",
        "España y América Latina"}},
      {"Religion",
       "Re",
       {"Religion i verden", "Kristendommens historie", "Islam i dag", "Etik og eksistens",
        "Buddhisme og hinduisme"}},
      {"Oldtidskundskab",
       "Ol",
       {"Homers Odyssé", "Græske tragedier", "Platons dialoger", "Antikkens kunst"}},
      {"Psykologi", "Ps", {"Psykologi C", "Udviklingspsykologi", "Socialpsykologi"}},
      {"Idræt", "Id", {"Idræt B", "Træningslære", "Krop og bevægelse"}},
      {"Musik", "Mu", {"Musik i tiden", "Hørelære", "Den rytmiske musik"}},
      {"Billedkunst", "Bk", {"Billedkunst C", "Kunsthistorie i billeder", "Arkitektur og design"}},
      {"Informatik", "If", {"Informatik C", "Programmering med Python"}},
      {"Latin", "La", {"Latin for begyndere", "Caesar og Cicero"}},
  };
  // Unlike the name lists, each element holds an inner vector, but that too is built once and
  // never changes, so a reference held by a caller stays valid.
  return subjects;
}

}  // namespace tool
