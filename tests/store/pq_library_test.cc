// The client library is loaded at the first call; one that cannot be loaded,
// or that is not libpq, is error 68 with the reason.
#include "store/pq_library.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/error.h"

namespace tarnwik {
namespace {

TEST(PqLibrary, ALibraryThatCannotBeLoadedIs68WithTheReason) {
  struct Case {
    const char* name;
    std::string detail;
  };
  const Case cases[] = {
      {"libtarnwik-absent.so.5",
       "the PostgreSQL client library libtarnwik-absent.so.5 cannot be loaded: "},
      // A library that loads but is not libpq.
      {"libsqlite3.so.0", "the PostgreSQL client library libsqlite3.so.0 lacks PQconnectdbParams"},
  };
  for (const Case& c : cases) {
    try {
      pq::LoadLibraryNamed(c.name);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), 68) << c.name;
      EXPECT_EQ(error.detail().substr(0, c.detail.size()), c.detail);
      EXPECT_GT(error.detail().size(), c.detail.size()) << "the loader's reason";
    }
  }
}

TEST(PqLibrary, TheRealLibraryAnswersThroughTheLoader) {
  pq::LoadLibraryNamed(pq::kLibraryName);
  char* message = nullptr;
  pq::PQconninfoOption* options = pq::PQconninfoParse("host=h port=5 dbname=d", &message);
  ASSERT_NE(options, nullptr);
  std::string port;
  for (pq::PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (std::string(o->keyword) == "port" && o->val != nullptr) port = o->val;
  }
  pq::PQconninfoFree(options);
  pq::PQfreemem(message);
  EXPECT_EQ(port, "5");
  // Freeing nothing needs no library.
  pq::PQclear(nullptr);
  pq::PQfinish(nullptr);
}

}  // namespace
}  // namespace tarnwik
