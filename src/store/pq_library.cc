/*
 * Forwards calls to a PostgreSQL client library found at run time, so the program needs no link to
 * it. One macro list of names and signatures drives both a struct of function pointers and the
 * loop-like lookup that fills it, so the two cannot drift apart. Each wrapper goes through
 * Library(), whose first successful call loads the library and whose later calls reuse the same
 * table. A required function that is missing stops the load, while an optional one stays null and
 * is reported by HasPipelineMode.
 */
#include "store/pq_library.h"

#include <dlfcn.h>

#include <string>

#include "errors/error.h"

namespace tarnwik::pq {
namespace {

// Every function the store calls: its name, result and parameters.
#define TARNWIK_PQ_FUNCTIONS(X)                                                               \
  X(PQconnectdbParams, PGconn*, (const char* const*, const char* const*, int))                \
  X(PQstatus, ConnStatusType, (const PGconn*))                                                \
  X(PQfinish, void, (PGconn*))                                                                \
  X(PQreset, void, (PGconn*))                                                                 \
  X(PQerrorMessage, char*, (const PGconn*))                                                   \
  X(PQsocket, int, (const PGconn*))                                                           \
  X(PQbackendPID, int, (const PGconn*))                                                       \
  X(PQtransactionStatus, PGTransactionStatusType, (const PGconn*))                            \
  X(PQexec, PGresult*, (PGconn*, const char*))                                                \
  X(PQexecParams, PGresult*,                                                                  \
    (PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int)) \
  X(PQprepare, PGresult*, (PGconn*, const char*, const char*, int, const Oid*))               \
  X(PQexecPrepared, PGresult*,                                                                \
    (PGconn*, const char*, int, const char* const*, const int*, const int*, int))             \
  X(PQresultStatus, ExecStatusType, (const PGresult*))                                        \
  X(PQresultErrorField, char*, (const PGresult*, int))                                        \
  X(PQntuples, int, (const PGresult*))                                                        \
  X(PQgetvalue, char*, (const PGresult*, int, int))                                           \
  X(PQgetisnull, int, (const PGresult*, int, int))                                            \
  X(PQcmdStatus, char*, (PGresult*))                                                          \
  X(PQcmdTuples, char*, (PGresult*))                                                          \
  X(PQclear, void, (PGresult*))                                                               \
  X(PQconninfoParse, PQconninfoOption*, (const char*, char**))                                \
  X(PQconninfoFree, void, (PQconninfoOption*))                                                \
  X(PQfreemem, void, (void*))                                                                 \
  X(PQsendQueryParams, int,                                                                   \
    (PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int)) \
  X(PQsendPrepare, int, (PGconn*, const char*, const char*, int, const Oid*))                 \
  X(PQsendQueryPrepared, int,                                                                 \
    (PGconn*, const char*, int, const char* const*, const int*, const int*, int))             \
  X(PQgetResult, PGresult*, (PGconn*))                                                        \
  X(PQparameterStatus, const char*, (const PGconn*, const char*))

// Those a library may lack (see HasPipelineMode).
#define TARNWIK_PQ_OPTIONAL_FUNCTIONS(X) \
  X(PQenterPipelineMode, int, (PGconn*)) \
  X(PQexitPipelineMode, int, (PGconn*))  \
  X(PQpipelineSync, int, (PGconn*))

// One pointer per list entry, named like the library's function: X(PQsocket, int, (const PGconn*))
// becomes int(*PQsocket)(const PGconn*) = nullptr. The signatures in the lists must match the
// library's own, because the lookup casts to them and nothing checks the cast.
struct Functions {
#define TARNWIK_PQ_POINTER(name, result, parameters) result(*name) parameters = nullptr;
  TARNWIK_PQ_FUNCTIONS(TARNWIK_PQ_POINTER)
  TARNWIK_PQ_OPTIONAL_FUNCTIONS(TARNWIK_PQ_POINTER)
#undef TARNWIK_PQ_POINTER
};

// Must run straight after the dlopen or dlsym that failed, since dlerror reports the latest
// failure and clears it. When it has no text, the message ends after `what`, without the colon.
[[noreturn]] void Unloadable(const char* name, const std::string& what) {
  const char* reason = dlerror();
  throw RunError(68, std::string("the PostgreSQL client library ") + name + " " + what +
                         (reason != nullptr ? std::string(": ") + reason : std::string()));
}

// The library once loaded; it stays loaded for the life of the process.
Functions Load(const char* name) {
  // RTLD_NOW resolves the library's undefined symbols here, so a broken dependency fails the load
  // instead of a later call. RTLD_LOCAL keeps its symbols out of the lookups of libraries loaded
  // afterwards. The handle is not closed, as the pointers taken from it must stay valid.
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) Unloadable(name, "cannot be loaded");
  // Inside the lookup macro `name` is the macro's parameter and would be replaced by the
  // function's name, so the library's name needs a variable called something else.
  const char* name_of_library = name;
  Functions functions;
#define TARNWIK_PQ_LOOKUP(name, result, parameters)                               \
  functions.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name)); \
  if (functions.name == nullptr) Unloadable(name_of_library, "lacks " #name);
  // Looks the functions up in list order and raises at the first one missing, so the error names
  // just that one, such as "lacks PQexec". The optional lookups after it have no such check and
  // leave null behind.
  TARNWIK_PQ_FUNCTIONS(TARNWIK_PQ_LOOKUP)
#undef TARNWIK_PQ_LOOKUP
#define TARNWIK_PQ_OPTIONAL_LOOKUP(name, result, parameters) \
  functions.name = reinterpret_cast<result(*) parameters>(dlsym(library, #name));
  TARNWIK_PQ_OPTIONAL_FUNCTIONS(TARNWIK_PQ_OPTIONAL_LOOKUP)
#undef TARNWIK_PQ_OPTIONAL_LOOKUP
  return functions;
}

// A load that failed raised from the initializer, so the next call tries
// again.
const Functions& Library() {
  // The language runs this initializer once even when threads make their first calls together: the
  // others wait for it. After that the table is only read, so the wrappers need no lock of their
  // own.
  static const Functions functions = Load(kLibraryName);
  return functions;
}

}  // namespace

// Goes to Load directly, not through Library(), so the table the wrappers use is neither filled
// nor changed, whatever `name` is.
void LoadLibraryNamed(const char* name) { Load(name); }

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
  // The member called here is the pointer in the table, not this wrapper of the same name, so
  // there is no recursion. The same holds for the wrappers below.
  return Library().PQconnectdbParams(keywords, values, expand_dbname);
}
ConnStatusType PQstatus(const PGconn* conn) { return Library().PQstatus(conn); }
// The four that free give nothing back for nothing, without the library:
// destructors call them.
void PQfinish(PGconn* conn) {
  // The null check comes before Library() because that can raise when the load fails, and an
  // exception leaving a destructor ends the program.
  if (conn != nullptr) Library().PQfinish(conn);
}
void PQreset(PGconn* conn) { Library().PQreset(conn); }
char* PQerrorMessage(const PGconn* conn) { return Library().PQerrorMessage(conn); }
int PQsocket(const PGconn* conn) { return Library().PQsocket(conn); }
int PQbackendPID(const PGconn* conn) { return Library().PQbackendPID(conn); }
PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
  return Library().PQtransactionStatus(conn);
}
PGresult* PQexec(PGconn* conn, const char* query) { return Library().PQexec(conn, query); }
PGresult* PQexecParams(PGconn* conn, const char* command, int n_params, const Oid* param_types,
                       const char* const* param_values, const int* param_lengths,
                       const int* param_formats, int result_format) {
  return Library().PQexecParams(conn, command, n_params, param_types, param_values, param_lengths,
                                param_formats, result_format);
}
PGresult* PQprepare(PGconn* conn, const char* name, const char* query, int n_params,
                    const Oid* param_types) {
  return Library().PQprepare(conn, name, query, n_params, param_types);
}
PGresult* PQexecPrepared(PGconn* conn, const char* name, int n_params,
                         const char* const* param_values, const int* param_lengths,
                         const int* param_formats, int result_format) {
  return Library().PQexecPrepared(conn, name, n_params, param_values, param_lengths, param_formats,
                                  result_format);
}
// The header's enum names only some of libpq's statuses, so a value without a name there, such as
// 5 for a bad response, can come back. Callers need a branch for the rest.
ExecStatusType PQresultStatus(const PGresult* result) { return Library().PQresultStatus(result); }
char* PQresultErrorField(const PGresult* result, int field_code) {
  return Library().PQresultErrorField(result, field_code);
}
int PQntuples(const PGresult* result) { return Library().PQntuples(result); }
// The text belongs to the result and is gone after PQclear, so copy it first. An SQL null reads as
// an empty string here; only PQgetisnull tells the two apart.
char* PQgetvalue(const PGresult* result, int row, int column) {
  return Library().PQgetvalue(result, row, column);
}
int PQgetisnull(const PGresult* result, int row, int column) {
  return Library().PQgetisnull(result, row, column);
}
char* PQcmdStatus(PGresult* result) { return Library().PQcmdStatus(result); }
char* PQcmdTuples(PGresult* result) { return Library().PQcmdTuples(result); }
void PQclear(PGresult* result) {
  if (result != nullptr) Library().PQclear(result);
}
// A null return means the string could not be parsed; the message left in *errmsg is then released
// with PQfreemem. A list returned is released with PQconninfoFree.
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  return Library().PQconninfoParse(conninfo, errmsg);
}
void PQconninfoFree(PQconninfoOption* options) {
  if (options != nullptr) Library().PQconninfoFree(options);
}
void PQfreemem(void* memory) {
  if (memory != nullptr) Library().PQfreemem(memory);
}
// Only sends: 1 means the statement was dispatched, 0 that it was not. Its outcome, server errors
// included, comes from PQgetResult.
int PQsendQueryParams(PGconn* conn, const char* command, int n_params, const Oid* param_types,
                      const char* const* param_values, const int* param_lengths,
                      const int* param_formats, int result_format) {
  return Library().PQsendQueryParams(conn, command, n_params, param_types, param_values,
                                     param_lengths, param_formats, result_format);
}
int PQsendPrepare(PGconn* conn, const char* name, const char* query, int n_params,
                  const Oid* param_types) {
  return Library().PQsendPrepare(conn, name, query, n_params, param_types);
}
int PQsendQueryPrepared(PGconn* conn, const char* name, int n_params,
                        const char* const* param_values, const int* param_lengths,
                        const int* param_formats, int result_format) {
  return Library().PQsendQueryPrepared(conn, name, n_params, param_values, param_lengths,
                                       param_formats, result_format);
}
// Called until it returns null, which marks the end of a statement's results; each result before
// that needs its own PQclear.
PGresult* PQgetResult(PGconn* conn) { return Library().PQgetResult(conn); }
const char* PQparameterStatus(const PGconn* conn, const char* name) {
  return Library().PQparameterStatus(conn, name);
}
// Needs all three, so a library with only some of them counts as having none. Asking loads the
// library if need be, and so can raise instead of answering false.
bool HasPipelineMode() {
  const Functions& f = Library();
  return f.PQenterPipelineMode != nullptr && f.PQexitPipelineMode != nullptr &&
         f.PQpipelineSync != nullptr;
}
// This and the next two call their pointer unchecked. In a library without pipeline mode it is
// null, so HasPipelineMode has to have answered true first.
int PQenterPipelineMode(PGconn* conn) { return Library().PQenterPipelineMode(conn); }
int PQexitPipelineMode(PGconn* conn) { return Library().PQexitPipelineMode(conn); }
int PQpipelineSync(PGconn* conn) { return Library().PQpipelineSync(conn); }

}  // namespace tarnwik::pq
