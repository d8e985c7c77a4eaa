// The component queries: the alternatives of a choice, the starting and the
// other components of a plan, and the arguments of the alternatives.
#include "guidance/queries/components.h"

#include <memory>
#include <string>

#include "gateway/response.h"
#include "guidance/queries/query.h"
#include "platform/errors.h"
#include "platform/notice.h"

namespace quillow {

int16_t GetAssociates(int16_t code, CodeList& codes, NameList& names) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("select * from Contexte, Associés ") +
                                " Where ((Contexte.CodeContexte = Associés.CodeAssocie)" +
                                " And (Associés.TypeAssocie = 'Child')" +
                                " And (Associés.CodeContexte = " + CodeText(code) + "))");
  if (records->RecordCount() == 0) return 0;
  return CountRowsResuming(*records, [&](int16_t count) {
    ResumeFieldText(names, count, *records, "Nom");
    ResumeFieldCode(codes, count, *records, "Contexte.CodeContexte");
  });
}

int16_t GetStarts(int16_t code, CodeList& codes, NameList& names) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("select * from Contexte, Associés ") +
                                " Where ((Contexte.CodeContexte = Associés.CodeAssocie)" +
                                " And (Associés.TypeAssocie = 'Start')" +
                                " And (Associés.CodeContexte = " + CodeText(code) + "))");
  if (records->RecordCount() == 0) return 0;
  return CountRowsResuming(*records, [&](int16_t count) {
    ResumeFieldText(names, count, *records, "Nom");
    ResumeFieldCode(codes, count, *records, "Contexte.CodeContexte");
  });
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
  if (records->RecordCount() == 0) return 0;
  return CountRowsResuming(*records, [&](int16_t count) {
    ResumeFieldText(names, count, *records, "Nom");
    ResumeFieldCode(codes, count, *records, "Contexte.CodeContexte");
  });
}

int16_t GetChildArguments(int16_t code, NameList& arguments) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("select * from Argument, Associés ") +
                                " Where ((Argument.CodeArgument = Associés.CodeArgument)" +
                                "And (Associés.TypeAssocie = 'Child')" +
                                "And (Associés.CodeContexte = " + CodeText(code) + "))");
  if (records->RecordCount() == 0) return 0;
  return CountRowsResuming(
      *records, [&](int16_t count) { ResumeFieldText(arguments, count, *records, "Argument"); });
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
