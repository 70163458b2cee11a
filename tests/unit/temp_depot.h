// A depot file in a fresh temporary folder, for unit tests that need the real store:
// DIR/depot.sqlite, with the depot's tables when asked for, filled by the test's SQL.
// The folder is removed again when the object goes.
#pragma once
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "data/db.h"
#include "data/schema.h"

class TempDepot {
 public:
  // Creates the folder `name`-PID under the temporary directory and the depot in it; runs
  // `sql` on it. Throws std::runtime_error when the file or the SQL fails.
  TempDepot(const std::string& name, const std::string& sql, bool withSchema = true)
      : dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (withSchema) {
      sqlite3* db = open();
      data::createSchema(db);
      sqlite3_close(db);
    }
    exec(sql);
  }
  ~TempDepot() { std::filesystem::remove_all(dir_); }
  TempDepot(const TempDepot&) = delete;
  TempDepot& operator=(const TempDepot&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  // Runs SQL on the depot directly (not through the store), for set-up and checks.
  void exec(const std::string& sql) const {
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

  std::filesystem::path dir_;
};

// The pages' own store opened on a TempDepot, for tests that read through it.
class TempDepotSession {
 public:
  TempDepotSession(const std::string& name, const std::string& sql, bool withSchema = true)
      : depot(name, sql, withSchema) {
    session.setDatabaseName(depot.dir().string());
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
