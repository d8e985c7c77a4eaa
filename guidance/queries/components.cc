// The component queries: the alternatives of a choice, the starting and the
// other components of a plan, and the arguments of the alternatives.
#include "guidance/queries/components.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gateway/response.h"
#include "guidance/queries/query.h"
#include "platform/errors.h"
#include "platform/notice.h"

namespace quillow {

namespace {

// The associations of one kind (TypeAssocie "Child" or "Start") of a
// context, each joined with the Contexte row of its associated context; an
// association whose associated code has no Contexte row gives no row.
std::unique_ptr<dao::Recordset> OpenAssociates(dao::Database& database, int16_t code,
                                               std::string_view kind) {
  return OpenDynaset(database, std::string("select * from Contexte, Associés ") +
                                   " Where ((Contexte.CodeContexte = Associés.CodeAssocie)" +
                                   " And (Associés.TypeAssocie = '" + std::string(kind) + "')" +
                                   " And (Associés.CodeContexte = " + CodeText(code) + "))");
}

// The Child associations of a context joined with the Argument row of their
// CodeArgument; an association without such a row gives no row.
std::unique_ptr<dao::Recordset> OpenChildArguments(dao::Database& database, int16_t code) {
  return OpenDynaset(database, std::string("select * from Argument, Associés ") +
                                   " Where ((Argument.CodeArgument = Associés.CodeArgument)" +
                                   "And (Associés.TypeAssocie = 'Child')" +
                                   "And (Associés.CodeContexte = " + CodeText(code) + "))");
}

// The reading of a list of associated contexts: for each row, the name and
// the code of the associated context into slot count, then store_more(count).
// A set without rows leaves the lists as they were.
template <class StoreMore>
int16_t ListAssociatedContexts(dao::Recordset& records, CodeList& codes, NameList& names,
                               StoreMore&& store_more) {
  if (records.RecordCount() == 0) return 0;
  return CountRowsResuming(records, [&](int16_t count) {
    ResumeFieldText(names, count, records, "Nom");
    ResumeFieldCode(codes, count, records, "Contexte.CodeContexte");
    store_more(count);
  });
}

void StoreNothingMore(int16_t) {}

int16_t GetAssociatesOfKind(int16_t code, std::string_view kind, CodeList& codes, NameList& names) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenAssociates(database, code, kind);
  return ListAssociatedContexts(*records, codes, names, StoreNothingMore);
}

}  // namespace

int16_t GetAssociates(int16_t code, CodeList& codes, NameList& names) {
  return GetAssociatesOfKind(code, "Child", codes, names);
}

int16_t GetStarts(int16_t code, CodeList& codes, NameList& names) {
  return GetAssociatesOfKind(code, "Start", codes, names);
}

int16_t GetNonStartAssociates(int16_t code, CodeList& codes, NameList& names) {
  dao::Database database = OpenGuidanceDatabase();
  // A component that any context starts with is left out: the plan pages list
  // it among the starting components instead.
  std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database, std::string("SELECT DISTINCTROW *") + " FROM Contexte, Associés as a " +
                    "WHERE ((a.TypeAssocie = \"Child\")" +
                    "and (a.CodeContexte =" + CodeText(code) + ") " +
                    "and (a.CodeAssocie = Contexte.CodeContexte) " + "and " +
                    "(not exists (select * from Associés as b where (b.TypeAssocie = \"Start\")" +
                    "and (b.CodeAssocie = a.CodeAssocie))))");
  return ListAssociatedContexts(*records, codes, names, StoreNothingMore);
}

int16_t GetChildArguments(int16_t code, NameList& arguments) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenChildArguments(database, code);
  if (records->RecordCount() == 0) return 0;
  return CountRowsResuming(
      *records, [&](int16_t count) { ResumeFieldText(arguments, count, *records, "Argument"); });
}

int16_t GetAlternativesWithArguments(int16_t code, CodeList& codes, NameList& names,
                                     NameList& arguments) {
  dao::Database database = OpenGuidanceDatabase();
  // The argument texts by the CodeArgument of the association that leads to
  // them. Each alternative below finds its own by the CodeArgument of its own
  // row, so neither the order of these rows nor the alternatives' missing
  // Contexte rows or Argument rows can move a text to another alternative.
  std::vector<std::pair<Variant, std::string>> texts;
  std::unique_ptr<dao::Recordset> argued = OpenChildArguments(database, code);
  if (argued->RecordCount() != 0) {
    CountRowsResuming(*argued, [&](int16_t) {
      ResumeFieldRead(*argued, "Argument", ToText, [&](std::string text) {
        texts.emplace_back(argued->Fields("Associés.CodeArgument").Value, std::move(text));
      });
    });
  }
  // The alternatives are read by the very query of GetAssociates, so that
  // they stand in the order in which the choice's own page lists them.
  std::unique_ptr<dao::Recordset> records = OpenAssociates(database, code, "Child");
  return ListAssociatedContexts(*records, codes, names, [&](int16_t count) {
    Resume([&] {
      const Variant argument_code = records->Fields("Associés.CodeArgument").Value;
      if (argument_code.IsNull()) return;  // no argument: the slot stays as it was
      for (const auto& [argued_code, text] : texts) {
        if (argued_code == argument_code) {
          arguments[count] = text;
          return;
        }
      }
    });
  });
}

int16_t GetChildArgumentCodes(int16_t code, CodeList& argument_codes, CodeList& associated_codes) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("Select * From Associés") + " WHERE ((CodeContexte = " +
                                CodeText(code) + ")" + " AND (TypeAssocie = 'Child'))");
  if (records->RecordCount() == 0) {
    EmitLine(kNoRowLine);
    return 0;
  }
  return CountRowsResuming(*records, [&](int16_t count) {
    ResumeFieldCode(argument_codes, count, *records, "CodeArgument");
    ResumeFieldCode(associated_codes, count, *records, "CodeAssocie");
  });
}

std::string GetArgs(int16_t code, int16_t associated_code, std::string_view kind) {
  dao::Database database = OpenGuidanceDatabase();
  // The kind is a text of the caller's: it goes into the SQL as one literal.
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("select * from Argument, Associés ") +
                                " Where ((Argument.CodeArgument = Associés.CodeArgument)" +
                                "And (Associés.TypeAssocie = '" + DoubleApostrophes(kind) + "')" +
                                "And (Associés.CodeAssocie = " + CodeText(associated_code) + ")" +
                                "And (Associés.CodeContexte = " + CodeText(code) + "))");
  if (records->RecordCount() == 0) {
    ShowNotice("aucun enregistrement n'est trouvé ds GetArgs");
    return "";
  }
  return FieldText(*records, "Argument");
}

}  // namespace quillow
