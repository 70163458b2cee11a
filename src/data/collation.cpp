// ICU's Danish collation for SQLite. ICU is a large library (its data alone is some
// thirty megabytes to map): linking it into web_muno.cgi would make every request load
// it. It is opened with dlopen instead, by the first request that sorts text, and its
// entry points are found under the versioned names of the ICU the program was built with.
#include "data/collation.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/uversion.h>

namespace data {
namespace {

// The name an ICU entry point has in the library: "ucol_open" -> "ucol_open_72".
#define WM_ICU_NAME2(x) #x
#define WM_ICU_NAME(x) WM_ICU_NAME2(x)

struct Icu {
  decltype(&ucol_open) open = nullptr;
  decltype(&ucol_strcollUTF8) strcoll = nullptr;
  UCollator* danish = nullptr;
};

// ICU and the Danish collator, once per process; danish is null when either is missing.
const Icu& icu() {
  static const Icu loaded = [] {
    Icu i;
    void* lib = dlopen("libicui18n.so." WM_ICU_NAME(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return i;
    i.open = reinterpret_cast<decltype(&ucol_open)>(dlsym(lib, WM_ICU_NAME(ucol_open)));
    i.strcoll = reinterpret_cast<decltype(&ucol_strcollUTF8)>(dlsym(lib, WM_ICU_NAME(ucol_strcollUTF8)));
    if (!i.open || !i.strcoll) return i;
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = i.open("da", &status);
    if (U_SUCCESS(status)) i.danish = c;
    return i;
  }();
  return loaded;
}

int compareDanish(void*, int lengthA, const void* a, int lengthB, const void* b) {
  const Icu& i = icu();
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      i.strcoll(i.danish, static_cast<const char*>(a), lengthA, static_cast<const char*>(b), lengthB, &status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace

bool registerDanishCollation(sqlite3* db) {
  if (!icu().danish) return false;
  return sqlite3_create_collation_v2(db, kDanishCollation, SQLITE_UTF8, nullptr, compareDanish, nullptr) == SQLITE_OK;
}

}  // namespace data
