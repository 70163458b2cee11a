// ICU's Danish collation for SQLite. ICU is a large library (its data alone is some
// thirty megabytes, and loading its shared libraries cost 3.3 M instructions, more than a
// whole cheap page): linked dynamically it would make every request load it. Its static
// libraries are linked in where the build finds them (a page that sorts then pays for the
// collator alone, and the others never touch ICU's pages); otherwise it is opened with
// dlopen. Either way ICU is asked only when two texts need it: texts that are equal byte for
// byte, and texts of plain ASCII letters, digits and spaces (a teacher's initials, a class
// "1a Da", a book number), are compared here, in the order ICU's Danish collation gives
// them. Opened, its entry points are found under the versioned names of the ICU the
// program was built with.
#include "data/collation.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>
#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace data {
namespace {

// The name an ICU entry point has in the library: "ucol_open" -> "ucol_open_72".
#define WM_ICU_NAME2(x) #x
#define WM_ICU_NAME(x) WM_ICU_NAME2(x)

constexpr const char* kIcuLibrary = "libicui18n.so." WM_ICU_NAME(U_ICU_VERSION_MAJOR_NUM);

struct Icu {
  decltype(&ucol_open) open = nullptr;
  decltype(&ucol_strcollUTF8) strcoll = nullptr;
  UCollator* danish = nullptr;
};

// ICU and the Danish collator, once per process; danish is null when either is missing.
const Icu& icu() {
  static const Icu loaded = [] {
    Icu i;
#ifdef WM_ICU_STATIC
    // Linked in: nothing to load.
    i.open = &ucol_open;
    i.strcoll = &ucol_strcollUTF8;
#else
    // Bound lazily: of ICU's thousands of functions the collation calls a few.
    void* lib = dlopen(kIcuLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return i;
    i.open = reinterpret_cast<decltype(&ucol_open)>(dlsym(lib, WM_ICU_NAME(ucol_open)));
    i.strcoll = reinterpret_cast<decltype(&ucol_strcollUTF8)>(dlsym(lib, WM_ICU_NAME(ucol_strcollUTF8)));
    if (!i.open || !i.strcoll) return i;
#endif
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = i.open("da", &status);
    if (U_SUCCESS(status)) i.danish = c;
    return i;
  }();
  return loaded;
}

// Whether ICU's library is there, found the way the loader finds it, without opening it:
// the folders of LD_LIBRARY_PATH, the folder the program was built against and the
// system's library folders.
bool icuLibraryPresent() {
#ifdef WM_ICU_STATIC
  return true;  // linked in
#endif
  static const bool present = [] {
    std::string folders;
    if (const char* extra = std::getenv("LD_LIBRARY_PATH")) folders = std::string(extra) + ":";
#ifdef WM_ICU_LIBDIR
    folders += WM_ICU_LIBDIR ":";
#endif
    folders += "/usr/local/lib/x86_64-linux-gnu:/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu:/usr/local/lib:"
               "/lib64:/usr/lib64:/lib:/usr/lib";
    size_t start = 0;
    while (start <= folders.size()) {
      size_t end = folders.find(':', start);
      if (end == std::string::npos) end = folders.size();
      if (end > start) {
        const std::string path = folders.substr(start, end - start) + "/" + kIcuLibrary;
        if (access(path.c_str(), R_OK) == 0) return true;
      }
      start = end + 1;
    }
    return false;
  }();
  return present;
}

// The rank of a character of a plain text in the Danish order (space, digits, letters
// without regard to case), or -1 for any other byte.
int plainRank(unsigned char c) {
  if (c == ' ') return 0;
  if (c >= '0' && c <= '9') return 1 + (c - '0');
  if (c >= 'a' && c <= 'z') return 11 + (c - 'a');
  if (c >= 'A' && c <= 'Z') return 11 + (c - 'A');
  return -1;
}

// A text ICU orders by the plain ranks: ASCII letters, digits and spaces only, and no
// "aa" in any letter case (Danish reads it as "å", after "z").
bool isPlain(const unsigned char* s, int length) {
  for (int k = 0; k < length; ++k) {
    if (plainRank(s[k]) < 0) return false;
    if ((s[k] | 0x20) == 'a' && k + 1 < length && (s[k + 1] | 0x20) == 'a') return false;
  }
  return true;
}

// Two plain texts as ICU's Danish collation orders them: by letters and digits first (a
// text before any longer one it begins), then, between texts equal but for letter case,
// a capital before a small letter at the first difference.
int comparePlain(const unsigned char* a, int lengthA, const unsigned char* b, int lengthB) {
  const int common = lengthA < lengthB ? lengthA : lengthB;
  for (int k = 0; k < common; ++k) {
    const int ra = plainRank(a[k]), rb = plainRank(b[k]);
    if (ra != rb) return ra < rb ? -1 : 1;
  }
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  for (int k = 0; k < lengthA; ++k)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;  // 'A'..'Z' come before 'a'..'z'
  return 0;
}

int compareDanish(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const auto* ua = static_cast<const unsigned char*>(a);
  const auto* ub = static_cast<const unsigned char*>(b);
  if (lengthA == lengthB && std::memcmp(a, b, size_t(lengthA)) == 0) return 0;
  if (isPlain(ua, lengthA) && isPlain(ub, lengthB)) return comparePlain(ua, lengthA, ub, lengthB);
  const Icu& i = icu();
  if (!i.danish) {
    // ICU's file is there but does not open: byte order, as without ICU.
    const int c = std::memcmp(a, b, size_t(lengthA < lengthB ? lengthA : lengthB));
    return c != 0 ? c : lengthA - lengthB;
  }
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      i.strcoll(i.danish, static_cast<const char*>(a), lengthA, static_cast<const char*>(b), lengthB, &status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace

bool registerDanishCollation(sqlite3* db) {
  // Where ICU's file is not found, opening it decides (a library folder of its own).
  if (!icuLibraryPresent() && !icu().danish) return false;
  return sqlite3_create_collation_v2(db, kDanishCollation, SQLITE_UTF8, nullptr, compareDanish, nullptr) == SQLITE_OK;
}

int compareInDanish(std::string_view a, std::string_view b) {
  const int c = compareDanish(nullptr, int(a.size()), a.data(), int(b.size()), b.data());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int compareByIcu(std::string_view a, std::string_view b) {
  const Icu& i = icu();
  if (!i.danish) return 2;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = i.strcoll(i.danish, a.data(), int(a.size()), b.data(), int(b.size()), &status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace data
