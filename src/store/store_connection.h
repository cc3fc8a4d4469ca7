// The database connection a table store runs its statements on, for a
// companion table of the same database that keeps statements of its own
// (store/alert_history.h): what it writes on the connection belongs to the
// store's open transaction and reaches the database with its commit.
#ifndef TARNWIK_STORE_STORE_CONNECTION_H_
#define TARNWIK_STORE_STORE_CONNECTION_H_

struct sqlite3;

namespace tarnwik {
namespace pq {
struct pg_conn;  // store/pq_library.h
}  // namespace pq

// At most one is set; none for a store on neither (a test's memory store) or
// one that is not open. Valid until the store's next operation.
struct StoreConnection {
  sqlite3* sqlite = nullptr;
  pq::pg_conn* server = nullptr;
};

}  // namespace tarnwik

#endif  // TARNWIK_STORE_STORE_CONNECTION_H_
