// The PostgreSQL server of the tests: the throwaway cluster that
// scripts/pg-test-cluster.sh starts for `make test` and names in
// TARNWIK_TEST_PG (a libpq connection string for its administrative
// database). Each PgTestDatabase is a database of its own on it, so tests in
// parallel processes never see each other's tables.
#ifndef TARNWIK_TESTS_SUPPORT_PG_TEST_SERVER_H_
#define TARNWIK_TESTS_SUPPORT_PG_TEST_SERVER_H_

#include <map>
#include <string>
#include <vector>

typedef struct pg_conn PGconn;

namespace tarnwik::testing {

// Whether TARNWIK_TEST_PG names a server.
bool PgTestServerGiven();
// Why a test that needs the server is skipped without one.
constexpr char kNoPgTestServer[] =
    "TARNWIK_TEST_PG is not set: no PostgreSQL server for this test (`make test` starts a "
    "throwaway one with scripts/pg-test-cluster.sh)";

// A fresh database on the test server, dropped on destruction, with a
// connection of its own for raw SQL (as another program would hold it).
class PgTestDatabase {
 public:
  PgTestDatabase();
  ~PgTestDatabase();
  PgTestDatabase(const PgTestDatabase&) = delete;
  PgTestDatabase& operator=(const PgTestDatabase&) = delete;

  // The connection string of this database (no password).
  const std::string& connection() const { return connection_; }
  const std::string& name() const { return name_; }
  // Runs SQL (several statements allowed); the empty string when it
  // succeeded, else the server's SQLSTATE or message.
  std::string Exec(const std::string& sql);
  // The rows of a query, each column's text joined with "|"; {"error: ..."}
  // when it fails.
  std::vector<std::string> Query(const std::string& sql);
  // The rows of a query as column name -> text; empty when it fails.
  std::vector<std::map<std::string, std::string>> Records(const std::string& sql);

 private:
  std::string name_;
  std::string connection_;
  PGconn* raw_ = nullptr;
};

// A cluster of its own (scripts/pg-test-cluster.sh start), for a test that
// stops the server: started on construction, stopped and removed on
// destruction. Needs the server programs the test server runs on.
class PgPrivateCluster {
 public:
  PgPrivateCluster();
  ~PgPrivateCluster();
  PgPrivateCluster(const PgPrivateCluster&) = delete;
  PgPrivateCluster& operator=(const PgPrivateCluster&) = delete;

  // The connection string of its administrative database ("" when it could
  // not start).
  const std::string& connection() const { return connection_; }
  // Stops the server at once (as a crash or a machine going down would).
  void Stop();

 private:
  std::string directory_;
  std::string connection_;
};

}  // namespace tarnwik::testing

#endif  // TARNWIK_TESTS_SUPPORT_PG_TEST_SERVER_H_
