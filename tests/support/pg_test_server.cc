/*
 * Gives tests PostgreSQL databases to work in, reached through the connection string in
 * TARNWIK_TEST_PG. Creating and dropping a database goes through a short-lived administrative
 * connection, while the SQL a test sends runs on the connection its database object keeps until
 * destruction. For a whole private cluster, a shell script is run and the connection string it
 * prints is taken over.
 */
#include "support/pg_test_server.h"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace tarnwik::testing {
namespace {

std::string AdminConnection() {
  const char* value = std::getenv("TARNWIK_TEST_PG");
  return value != nullptr ? value : "";
}

// Runs one statement on a short-lived connection to the administrative
// database.
void Administer(const std::string& sql) {
  PGconn* admin = PQconnectdb(AdminConnection().c_str());
  if (PQstatus(admin) != CONNECTION_OK) {
    // libpq owns the message text and frees it with the connection, so it is copied before
    // PQfinish.
    std::string message = PQerrorMessage(admin);
    PQfinish(admin);
    throw std::runtime_error("test server: " + message);
  }
  PGresult* result = PQexec(admin, sql.c_str());
  std::string message = PQresultStatus(result) == PGRES_COMMAND_OK ? "" : PQerrorMessage(admin);
  PQclear(result);
  PQfinish(admin);
  if (!message.empty()) throw std::runtime_error("test server: " + sql + ": " + message);
}

}  // namespace

bool PgTestServerGiven() { return !AdminConnection().empty(); }

PgTestDatabase::PgTestDatabase() {
  static std::atomic<int> counter{0};
  std::random_device random;
  // The process id separates parallel test processes, the counter separates objects within one,
  // and the random part helps against a leftover database from an earlier process with the same
  // id. The result, such as tarnwik_t812_1_40377, holds only lower-case letters, digits and
  // underscores, so it can stand unquoted in SQL.
  name_ = "tarnwik_t" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
          std::to_string(random() % 100000);
  // PostgreSQL accepts an encoding or locale that differs from the template's only when copying
  // template0.
  Administer("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C'");
  connection_ = AdminConnection() + " dbname=" + name_;
  raw_ = PQconnectdb(connection_.c_str());
  if (PQstatus(raw_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(raw_));
  PQclear(PQexec(raw_, "SET client_min_messages = warning"));
}

PgTestDatabase::~PgTestDatabase() {
  PQfinish(raw_);
  try {
    // raw_ is closed by now; FORCE also ends sessions still open on the database from elsewhere,
    // which would otherwise make the drop fail.
    Administer("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // A database left behind goes with the throwaway cluster.
  }
}

// PQexec stops at the first statement that fails and returns the last result, so one status covers
// a whole string of statements. A unique violation gives 23505; a failure without an SQLSTATE,
// such as a lost connection, gives libpq's message.
std::string PgTestDatabase::Exec(const std::string& sql) {
  PGresult* result = PQexec(raw_, sql.c_str());
  ExecStatusType status = PQresultStatus(result);
  std::string outcome;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    outcome = state != nullptr ? state : PQerrorMessage(raw_);
  }
  PQclear(result);
  return outcome;
}

std::vector<std::string> PgTestDatabase::Query(const std::string& sql) {
  PGresult* result = PQexec(raw_, sql.c_str());
  std::vector<std::string> rows;
  if (PQresultStatus(result) != PGRES_TUPLES_OK) {
    rows.push_back(std::string("error: ") + PQerrorMessage(raw_));
  } else {
    for (int r = 0; r < PQntuples(result); ++r) {
      std::string row;
      for (int c = 0; c < PQnfields(result); ++c) {
        if (c) row += "|";
        // PQgetvalue gives an empty string for NULL, so a row of 1, NULL, x reads 1||x, just as it
        // would with an empty text.
        row += PQgetvalue(result, r, c);
      }
      rows.push_back(row);
    }
  }
  PQclear(result);
  return rows;
}

}  // namespace tarnwik::testing

namespace tarnwik::testing {

std::vector<std::map<std::string, std::string>> PgTestDatabase::Records(const std::string& sql) {
  PGresult* result = PQexec(raw_, sql.c_str());
  std::vector<std::map<std::string, std::string>> records;
  if (PQresultStatus(result) == PGRES_TUPLES_OK) {
    for (int r = 0; r < PQntuples(result); ++r) {
      std::map<std::string, std::string> record;
      for (int c = 0; c < PQnfields(result); ++c)
        record[PQfname(result, c)] = PQgetvalue(result, r, c);
      records.push_back(std::move(record));
    }
  }
  PQclear(result);
  return records;
}

}  // namespace tarnwik::testing

namespace tarnwik::testing {

PgPrivateCluster::PgPrivateCluster() {
  // Under /tmp and open to all: as root the server runs as another account.
  std::string pattern = "/tmp/tarnwik-pg-private.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  chmod(directory_.c_str(), 0755);
  const std::string command = std::string("'") + TARNWIK_SOURCE_DIR +
                              "/scripts/pg-test-cluster.sh' start '" + directory_ +
                              "/cluster' 2>/dev/null";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return;
  std::array<char, 512> line{};
  std::string printed;
  while (fgets(line.data(), static_cast<int>(line.size()), out) != nullptr) printed += line.data();
  // A failed start leaves connection_ empty, whatever was printed; directory_ is already set, so
  // the destructor still removes it.
  if (pclose(out) != 0) return;
  while (!printed.empty() && printed.back() == '\n') printed.pop_back();
  connection_ = printed;
}

void PgPrivateCluster::Stop() {
  if (directory_.empty()) return;
  const std::string command = std::string("'") + TARNWIK_SOURCE_DIR +
                              "/scripts/pg-test-cluster.sh' stop '" + directory_ + "/cluster'";
  if (std::system(command.c_str()) != 0) {
    // Stopped already, or never started.
  }
}

PgPrivateCluster::~PgPrivateCluster() {
  Stop();
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

}  // namespace tarnwik::testing
