// The query pattern every routine of the guidance database shares: each call
// opens the database itself, builds its SQL text from literal pieces and
// values, opens one dynaset, and releases both when it returns.
#ifndef QUILLOW_GUIDANCE_QUERIES_QUERY_H_
#define QUILLOW_GUIDANCE_QUERIES_QUERY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dao/dao.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace quillow {

// DBEngine, workspace 0, the database at DatabasePath of the site configuration.
dao::Database OpenGuidanceDatabase();
// The same at another path (a page's built-in database path).
dao::Database OpenDatabaseAt(std::string_view path);
// A dynaset on an SQL text or a table name.
std::unique_ptr<dao::Recordset> OpenDynaset(dao::Database& database, std::string_view source);

// A code as it enters SQL, criteria texts and pages: decimal, no blanks.
std::string CodeText(int64_t code);
// A text value as one SQL literal: between apostrophes, each apostrophe doubled.
std::string SqlLiteral(std::string_view text);
// The inside of such a literal, for a value that goes between the apostrophes
// an SQL piece already holds: each apostrophe doubled.
std::string DoubleApostrophes(std::string_view text);

// A field of the current row read into a text variable (Null: invalid use of
// Null; no current row: the database's error).
std::string FieldText(const dao::Recordset& records, std::string_view name);
// A field of the current row read as a 16-bit code (Null: invalid use of Null;
// beyond 16 bits: overflow).
int16_t FieldCode(const dao::Recordset& records, std::string_view name);

// A field of the current row read by a statement of a routine that resumes
// after errors: on success store(converted value) runs; any failure (no such
// column, no current row, a value that does not convert, a subscript past
// the caller's list inside store) abandons the statement and leaves
// everything as it was. A Null field, the failure such reads meet as a
// matter of course, abandons it at once without an exception being thrown:
// the page's bytes are the same, and its normal path does not unwind.
template <class Convert, class Store>
void ResumeFieldRead(const dao::Recordset& records, std::string_view name, Convert&& convert,
                     Store&& store) {
  Resume([&] {
    const dao::Field field = records.Fields(name);
    if (field.Value.IsNull()) return;  // invalid use of Null: the statement is abandoned
    store(convert(field.Value));
  });
}

// The field into a text variable, or into slot index of a list of texts.
inline void ResumeFieldText(std::string& target, const dao::Recordset& records,
                            std::string_view name) {
  ResumeFieldRead(records, name, ToText, [&](std::string text) { target = std::move(text); });
}
template <class List>
void ResumeFieldText(List& list, int32_t index, const dao::Recordset& records,
                     std::string_view name) {
  ResumeFieldRead(records, name, ToText, [&](std::string text) { list[index] = std::move(text); });
}

// The field as a 16-bit code into a variable, or into slot index of a list.
inline void ResumeFieldCode(int16_t& target, const dao::Recordset& records, std::string_view name) {
  ResumeFieldRead(records, name, ToCode, [&](int16_t code) { target = code; });
}
template <class List>
void ResumeFieldCode(List& list, int32_t index, const dao::Recordset& records,
                     std::string_view name) {
  ResumeFieldRead(records, name, ToCode, [&](int16_t code) { list[index] = code; });
}

// A 16-bit row count after one more row; overflow past 32767.
int16_t CountOneMore(int16_t count);

// The reading loop of the list queries, for a record set that holds rows and a
// routine that resumes after errors from here on: for each row to the end of
// the set the count goes up by one and store_row(count) stores that row's
// fields into slot count of the caller's lists, each store a resumed statement
// of its own. A row whose stores fail still counts. Returns the count.
template <class StoreRow>
int16_t CountRowsResuming(dao::Recordset& records, StoreRow&& store_row) {
  int16_t count = 0;
  while (!records.Eof()) {
    Resume([&] { count = CountOneMore(count); });
    store_row(count);
    Resume([&] { records.MoveNext(); });
  }
  return count;
}

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_QUERIES_QUERY_H_
