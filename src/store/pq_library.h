// The PostgreSQL client library (libpq.so.5) as the server store uses it,
// loaded when a function of it is first called, so that a run on a file
// never loads it nor pays for its start. The types, values and functions are
// those of the library's interface, under its names, in namespace pq; each
// function calls the library's own.
//
// The functions of pipeline mode (PQenterPipelineMode, PQexitPipelineMode,
// PQpipelineSync: libpq 14 on) are optional: HasPipelineMode says whether
// the library has them, and they are called only then.
//
// A library that cannot be loaded, or that lacks one of the functions, raises
// RunError 68 (the server cannot be reached) whose detail says why, at that
// first call (and again at the next: a library installed meanwhile is found).
#ifndef TARNWIK_STORE_PQ_LIBRARY_H_
#define TARNWIK_STORE_PQ_LIBRARY_H_

namespace tarnwik::pq {

// The library's handles, never looked into.
struct pg_conn;
struct pg_result;
using PGconn = pg_conn;
using PGresult = pg_result;
using Oid = unsigned int;

enum ConnStatusType { CONNECTION_OK = 0, CONNECTION_BAD = 1 };
enum ExecStatusType {
  PGRES_EMPTY_QUERY = 0,
  PGRES_COMMAND_OK = 1,
  PGRES_TUPLES_OK = 2,
  PGRES_FATAL_ERROR = 7,
  PGRES_PIPELINE_SYNC = 10,
  PGRES_PIPELINE_ABORTED = 11
};
enum PGTransactionStatusType {
  PQTRANS_IDLE = 0,
  PQTRANS_ACTIVE = 1,
  PQTRANS_INTRANS = 2,
  PQTRANS_INERROR = 3,
  PQTRANS_UNKNOWN = 4
};
// The field code of a result's SQLSTATE.
constexpr int PG_DIAG_SQLSTATE = 'C';
constexpr int PG_DIAG_MESSAGE_PRIMARY = 'M';

// One keyword of a parsed connection string.
struct PQconninfoOption {
  char* keyword;
  char* envvar;
  char* compiled;
  char* val;
  char* label;
  char* dispchar;
  int dispsize;
};

// The file the library is loaded from.
constexpr char kLibraryName[] = "libpq.so.5";

// Loads the library `name` and looks up every function as the first call
// loads kLibraryName, raising as it would; what it loads is not used. (The
// tests name libraries that are missing or are not libpq.)
void LoadLibraryNamed(const char* name);

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname);
ConnStatusType PQstatus(const PGconn* conn);
void PQfinish(PGconn* conn);
void PQreset(PGconn* conn);
char* PQerrorMessage(const PGconn* conn);
int PQsocket(const PGconn* conn);
int PQbackendPID(const PGconn* conn);
PGTransactionStatusType PQtransactionStatus(const PGconn* conn);
PGresult* PQexec(PGconn* conn, const char* query);
PGresult* PQexecParams(PGconn* conn, const char* command, int n_params, const Oid* param_types,
                       const char* const* param_values, const int* param_lengths,
                       const int* param_formats, int result_format);
PGresult* PQprepare(PGconn* conn, const char* name, const char* query, int n_params,
                    const Oid* param_types);
PGresult* PQexecPrepared(PGconn* conn, const char* name, int n_params,
                         const char* const* param_values, const int* param_lengths,
                         const int* param_formats, int result_format);
ExecStatusType PQresultStatus(const PGresult* result);
char* PQresultErrorField(const PGresult* result, int field_code);
int PQntuples(const PGresult* result);
char* PQgetvalue(const PGresult* result, int row, int column);
int PQgetisnull(const PGresult* result, int row, int column);
char* PQcmdStatus(PGresult* result);
char* PQcmdTuples(PGresult* result);
void PQclear(PGresult* result);
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg);
void PQconninfoFree(PQconninfoOption* options);
void PQfreemem(void* memory);
int PQsendQueryParams(PGconn* conn, const char* command, int n_params, const Oid* param_types,
                      const char* const* param_values, const int* param_lengths,
                      const int* param_formats, int result_format);
int PQsendPrepare(PGconn* conn, const char* name, const char* query, int n_params,
                  const Oid* param_types);
int PQsendQueryPrepared(PGconn* conn, const char* name, int n_params,
                        const char* const* param_values, const int* param_lengths,
                        const int* param_formats, int result_format);
PGresult* PQgetResult(PGconn* conn);
const char* PQparameterStatus(const PGconn* conn, const char* name);
bool HasPipelineMode();
int PQenterPipelineMode(PGconn* conn);
int PQexitPipelineMode(PGconn* conn);
int PQpipelineSync(PGconn* conn);

}  // namespace tarnwik::pq

#endif  // TARNWIK_STORE_PQ_LIBRARY_H_
