// What the database server's failures are to the program: the number each
// SQLSTATE is raised as, and the server's own message as the sysop reads it.
#ifndef TARNWIK_STORE_PG_ERRORS_H_
#define TARNWIK_STORE_PG_ERRORS_H_

#include <string>
#include <string_view>
#include <vector>

namespace tarnwik {

// The program's number for a server's SQLSTATE, the number whose meaning is
// closest to what the server says happened:
// - another session holds the rows (a lock not available in the lock
//   timeout 55P03, a deadlock 40P01, a serialization failure 40001), the
//   connection is gone (08..., an administrator's shutdown 57P01..57P03) or
//   the server has no free connection (53300): 70, retried;
// - a statement the server cancelled (a statement_timeout, a
//   pg_cancel_backend, 57014): 57, a device that could not complete the
//   operation, never a lock to wait for;
// - missing rights (42501) and a read-only transaction (25006): 75;
// - a row the table's own rules refuse, other than a duplicate key: a NOT
//   NULL column (23502), a check (23514), a foreign key (23503), an
//   exclusion (23P01), any other integrity constraint (23...) or a trigger
//   that raises (P0001..P0004): 75, the server refusing the write for a
//   reason of its own;
// - a duplicate key (23505): 86;
// - a column of another type (datatype mismatch 42804, no operator or
//   function for the types 42883, a value that cannot be coerced 42846) and
//   data exceptions (22...): 13;
// - disk full (53100) 61, out of memory (53200) 7, I/O error (58030) 57;
// - undefined table (42P01) 82, undefined column (42703) 84;
// - data or index corrupted (XX001, XX002) and anything else: 88.
int ErrorNumberForSqlState(const std::string& sqlstate);

// The server's or libpq's message as one line for the sysop: every secret
// of the setting and every "password=..." value replaced by "********",
// libpq's severity words ("FATAL:  ") kept, the lines joined with "; " and
// the blanks at either end dropped.
std::string ServerMessage(std::string_view message, const std::vector<std::string>& secrets);

}  // namespace tarnwik

#endif  // TARNWIK_STORE_PG_ERRORS_H_
