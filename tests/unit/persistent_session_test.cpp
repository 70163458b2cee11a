// The persistent mode lends one store session to request after request: endRequest keeps
// the connection warm and leaves nothing of the request behind for the next.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/db.h"
#include "frame/clock.h"
#include "frame/fastcgi.h"
#include "frame/request.h"
#include "temp_depot.h"

namespace {

const char* kStudents =
    "INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse) VALUES (1, 'Aase', 'Holm', '1a'), (2, 'Bo', 'Berg', '1a');";

std::string names(data::Session& session) {
  data::Query q(session);
  q.setSql("select fornavn from elev2 order by fornavn");
  q.open();
  std::string out;
  for (; !q.eof(); q.next()) out += q.field(size_t(0)).asString() + "|";
  return out;
}

long long scalar(data::Session& session, const std::string& sql) {
  data::Query q(session);
  q.setSql(sql);
  q.open();
  return q.field(size_t(0)).asInteger();
}

TEST(PersistentSessionTest, EndRequestLeavesNothingOfTheRequestOnAWarmConnection) {
  TempDepotSession t("persistent-session", kStudents);
  data::Session& s = t.session;
  ASSERT_EQ(names(s), "Aase|Bo|");
  sqlite3* warm = s.connection();

  // One request: Danish order ("Aa" is Å, after Z), an audit actor, a scratch table, and
  // a transaction it never ended.
  s.sortTextInDanish();
  ASSERT_EQ(names(s), "Bo|Aase|");
  s.auditActor = {"KHJ", "127.0.0.1", "/bestilling"};
  data::Query students(s);
  students.setSql("select elevnr from elev2");
  students.open();
  data::batchCopyToScratch(s, students, "rave");
  ASSERT_EQ(sqlite3_exec(warm, "BEGIN; INSERT INTO elev2 (elevnr, fornavn) VALUES (99, 'Halv')", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  s.endRequest();

  // The next request: the same connection, none of it left.
  EXPECT_EQ(s.connection(), warm);
  EXPECT_TRUE(sqlite3_get_autocommit(warm));
  EXPECT_EQ(s.textOrder(), "");
  EXPECT_EQ(names(s), "Aase|Bo|");
  EXPECT_EQ(s.auditActor.teacher, "");
  EXPECT_EQ(scalar(s, "select count(*) from elev2 where elevnr = 99"), 0);
  EXPECT_EQ(scalar(s, "select count(*) from sqlite_temp_master"), 0);
  // The Danish order comes back when a page asks for it again.
  s.sortTextInDanish();
  EXPECT_EQ(names(s), "Bo|Aase|");
  s.endRequest();
}

TEST(PersistentSessionTest, AnotherDepotOrARestoredOneIsOpenedAnew) {
  TempDepot a("persistent-a", kStudents);
  TempDepot b("persistent-b", "INSERT INTO elev2 (elevnr, fornavn) VALUES (7, 'Carl');");
  data::Session s;
  s.setDatabaseName("winmuno");
  s.setAliasDirectory(a.dir().string());
  EXPECT_EQ(names(s), "Aase|Bo|");
  s.endRequest();

  // A request whose WINMUNO_PATH names another depot gets that depot.
  s.setDatabaseName("winmuno");
  s.setAliasDirectory(b.dir().string());
  EXPECT_EQ(names(s), "Carl|");
  s.endRequest();

  // The first depot put back from a copy (a restore renames a new file into place).
  s.setDatabaseName("winmuno");
  s.setAliasDirectory(a.dir().string());
  EXPECT_EQ(names(s), "Aase|Bo|");
  s.endRequest();
  const auto copy = a.dir() / "restored.sqlite";
  std::filesystem::copy_file(b.dir() / "depot.sqlite", copy);
  std::filesystem::rename(copy, a.dir() / "depot.sqlite");
  s.setDatabaseName("winmuno");
  s.setAliasDirectory(a.dir().string());
  EXPECT_EQ(names(s), "Carl|");
  s.close();
}

// A request's dates follow the time zone it names (TZ), as a CGI's follow its environment;
// a request that names none has the zone the process was started with.
TEST(PersistentSessionTest, EachRequestReadsTheTimeInTheZoneItNames) {
  const char* before = std::getenv("TZ");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("TZ", "Etc/GMT-14", 1);  // fourteen hours east of UTC
  tzset();
  {
    frame::RequestTimeZone zone;
    struct Case {
      const char* tz;  // null: the request names no zone
      const char* offset;
    } cases[] = {{"Etc/GMT+12", "-1200"}, {nullptr, "+1400"}, {"UTC", "+0000"}, {"Etc/GMT+12", "-1200"},
                 {"Etc/GMT+12", "-1200"}, {nullptr, "+1400"}};
    for (const Case& c : cases) {
      std::string entry = std::string("TZ=") + (c.tz ? c.tz : "");
      std::vector<char*> params{const_cast<char*>("PATH_INFO=/status")};
      if (c.tz) params.push_back(entry.data());
      params.push_back(nullptr);
      zone.enter(frame::Environment(params.data()));
      EXPECT_EQ(frame::formatNow("%z"), c.offset) << (c.tz ? c.tz : "no zone");
    }
  }
  if (saved) ::setenv("TZ", saved->c_str(), 1);
  else ::unsetenv("TZ");
  tzset();
}

}  // namespace
