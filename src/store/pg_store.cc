#include "store/pg_store.h"

#include "store/pg_connection.h"
#include "store/pg_table_statements.h"
#include "store/pg_transactions.h"
#include "store/sql_store.h"

namespace tarnwik {

// The server's session is shared by the dialect's two halves.
std::unique_ptr<IsamStore> MakePgStore(const std::string& connection,
                                       const PgStoreOptions& options) {
  auto session = std::make_shared<PgConnection>(connection, options);
  return MakeSqlStore(std::make_unique<PgTransactions>(session, options.lose_connection_after),
                      std::make_unique<PgTableStatements>(session), options.batch_time);
}

}  // namespace tarnwik
