/* The SQLite floor: the least a program that reads the guidance database can
 * cost. It opens the database named by its one argument read-only, runs one
 * query of the method list to its last row, and ends: no profile, no site
 * configuration, no page. It is linked the way the page programs are, so the
 * difference between a program and this floor is what the program itself
 * does. */
#include <sqlite3.h>
#include <stddef.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  sqlite3* database = NULL;
  if (sqlite3_open_v2(argv[1], &database, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
    sqlite3_close(database);
    return 3;
  }
  sqlite3_stmt* query = NULL;
  int status = 4;
  if (sqlite3_prepare_v2(database, "SELECT * FROM Methode", -1, &query, NULL) == SQLITE_OK) {
    int step;
    long long total = 0;
    while ((step = sqlite3_step(query)) == SQLITE_ROW) total += sqlite3_column_int64(query, 0);
    status = step == SQLITE_DONE && total >= 0 ? 0 : 5;
  }
  sqlite3_finalize(query);
  sqlite3_close(database);
  return status;
}
