// A depot for unit tests that need the real store, on either engine: DIR/depot.sqlite in
// a fresh temporary folder, or a fresh database on the test run's PostgreSQL cluster
// (tests/e2e/pg_cluster.py, named by WEBMUNO_PG_CLUSTER); with the depot's tables when
// asked for, filled by the test's SQL (plain SQL that both engines run). The folder or
// database is removed again when the object goes.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "data/db.h"
#include "data/engine.h"
#include "data/schema.h"

// The test run's PostgreSQL cluster: its connection string without a database. A run
// without the cluster fails here; nothing is skipped.
inline std::string pgClusterConninfo() {
  const char* state = std::getenv("WEBMUNO_PG_CLUSTER");
  if (!state) throw std::runtime_error("WEBMUNO_PG_CLUSTER is not set: the tests on PostgreSQL need ctest's cluster");
  std::ifstream in(state);
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  const std::string key = "\"conninfo\": \"";
  const size_t at = json.find(key);
  if (at == std::string::npos) throw std::runtime_error("no PostgreSQL cluster in " + std::string(state));
  return json.substr(at + key.size(), json.find('"', at + key.size()) - at - key.size());
}

// The engines the store's tests run on.
inline const data::Engine kEngines[] = {data::Engine::Sqlite, data::Engine::Postgres};
inline std::string engineName(const ::testing::TestParamInfo<data::Engine>& info) {
  return info.param == data::Engine::Postgres ? "PostgreSQL" : "SQLite";
}

class TempDepot {
 public:
  // Creates the folder `name`-PID under the temporary directory and the depot in it (or
  // the database `name`_PID on the cluster); runs `sql` on it. Throws std::runtime_error
  // when the depot or the SQL fails.
  TempDepot(const std::string& name, const std::string& sql, bool withSchema = true,
            data::Engine engine = data::Engine::Sqlite)
      : dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))), engine_(engine) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (engine_ == data::Engine::Postgres) {
      database_ = "wm_" + name + "_" + std::to_string(::getpid());
      for (char& c : database_)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      std::unique_ptr<data::Connection> postgres = server();
      postgres->exec("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)", "");
      postgres->exec("CREATE DATABASE " + database_ + " TEMPLATE template0 ENCODING 'UTF8'", "");
      location_ = pgClusterConninfo() + " dbname=" + database_;
      if (withSchema) data::createSchema(*data::openPostgres(location_));
    } else {
      location_ = dir_.string();
      if (withSchema) {
        sqlite3* db = open();
        data::createSchema(db);
        sqlite3_close(db);
      }
    }
    exec(sql);
  }
  ~TempDepot() {
    std::filesystem::remove_all(dir_);
    if (engine_ == data::Engine::Postgres) {
      try {
        server()->exec("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)", "");
      } catch (const std::exception&) {
      }
    }
  }
  TempDepot(const TempDepot&) = delete;
  TempDepot& operator=(const TempDepot&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // What a session's database name is for this depot: the folder, or the connection string.
  const std::string& location() const { return location_; }
  data::Engine engine() const { return engine_; }

  // Runs SQL on the depot directly (not through the store), for set-up and checks.
  void exec(const std::string& sql) const {
    if (engine_ == data::Engine::Postgres) {
      if (sql.empty()) return;
      try {
        data::openPostgres(location_)->exec(sql, "depot SQL failed");
      } catch (const data::DbError& error) {
        throw std::runtime_error(std::string(error.what()) + " in " + sql);
      }
      return;
    }
    sqlite3* db = open();
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("depot SQL failed: " + message + " in " + sql);
  }

 private:
  sqlite3* open() const {
    sqlite3* db = nullptr;
    if (sqlite3_open((dir_ / "depot.sqlite").c_str(), &db) != SQLITE_OK) {
      sqlite3_close(db);
      throw std::runtime_error("cannot open " + (dir_ / "depot.sqlite").string());
    }
    return db;
  }

  static std::unique_ptr<data::Connection> server() {
    return data::openPostgres(pgClusterConninfo() + " dbname=postgres");
  }

  std::filesystem::path dir_;
  data::Engine engine_;
  std::string location_;
  std::string database_;
};

// The pages' own store opened on a TempDepot, for tests that read through it.
class TempDepotSession {
 public:
  TempDepotSession(const std::string& name, const std::string& sql, bool withSchema = true,
                   data::Engine engine = data::Engine::Sqlite)
      : depot(name, sql, withSchema, engine) {
    session.setDatabaseName(depot.location());
  }
  ~TempDepotSession() { session.close(); }

  // The first column of the statement's rows, each value followed by "|".
  std::string firstColumn(const std::string& sql) {
    data::Query q(session);
    q.setSql(sql);
    q.open();
    std::string out;
    for (; !q.eof(); q.next()) out += q.field(size_t(0)).asString() + "|";
    return out;
  }

  TempDepot depot;
  data::Session session;
};
