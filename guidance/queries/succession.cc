// The succession queries: the father of a context, its Next associations
// within a father, its Flow successor, and the plan or choice that holds it.
#include "guidance/queries/succession.h"

#include <memory>
#include <string>

#include "guidance/queries/query.h"
#include "platform/errors.h"
#include "platform/notice.h"

namespace quillow {

// The single-code queries guard nothing: a Null or a value beyond 16 bits in
// the column they return reaches the caller.

int16_t GetFather(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT CodeAssocie FROM") + " Associés" +
                                " Where ((CodeContexte = " + CodeText(code) + ")" +
                                " And(TypeAssocie = \"Father\"" + "))");
  if (records->RecordCount() == 0) return -1;
  return FieldCode(*records, "CodeAssocie");
}

int16_t GetChildOwner(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT CodeContexte FROM") + " Associés" +
                                " WHERE ((TypeAssocie = 'Child')" +
                                " AND (CodeAssocie = " + CodeText(code) + "))");
  if (records->RecordCount() == 0) return -1;
  return FieldCode(*records, "CodeContexte");
}

int16_t GetParentContext(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  // Whatever the kind of the association: the first row of the code answers.
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT PereContexte FROM") + " Associés" +
                                " Where (CodeContexte = " + CodeText(code) + ")");
  if (records->RecordCount() == 0) return -1;
  return FieldCode(*records, "PereContexte");
}

int16_t GetFlowSuccessor(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records =
      OpenDynaset(database, std::string("SELECT CodeAssocie FROM") + " Associés" +
                                " WHERE ((TypeAssocie = 'Flow')" +
                                " AND (PereContexte = " + CodeText(FlowRootContext) + ")" +
                                " AND (CodeContexte = " + CodeText(code) + "))");
  if (records->RecordCount() == 0) {
    ShowNotice("aucun enregistrement n'est trouvé");
    return -1;
  }
  return FieldCode(*records, "CodeAssocie");
}

int16_t GetNextAssociates(int16_t code, int16_t father, CodeList& steps) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database, std::string("SELECT CodeAssocie FROM") + " Associés" +
                    " WHERE ((TypeAssocie = 'Next')" + " AND (PereContexte = " + CodeText(father) +
                    ")" + " AND (CodeContexte = " + CodeText(code) + "))");
  if (records->RecordCount() == 0) return 0;
  return CountRowsResuming(
      *records, [&](int16_t count) { ResumeFieldCode(steps, count, *records, "CodeAssocie"); });
}

int16_t GetNextAssociatesByParent(int16_t code, CodeList& steps) {
  // A code without any association row asks for the father -1, which finds nothing.
  const int16_t father = GetParentContext(code);
  return GetNextAssociates(code, father, steps);
}

void GetPlanAndContextNames(int16_t code, NamesPair& names) {
  // names[1]: the plan or choice that holds the context; names[2]: the context.
  const std::string plan_text = CodeText(GetChildOwner(code));
  const std::string context_text = CodeText(code);
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> records = OpenDynaset(
      database, std::string("SELECT * FROM") + " Contexte" + " WHERE CodeContexte =" + plan_text);
  // From here on every failing statement is abandoned: a pass without a row
  // (or with a Null Nom) leaves its name as it was.
  ResumeFieldText(names, 1, *records, "Nom");
  Resume([&] {
    records = OpenDynaset(database, std::string("SELECT * FROM") + " Contexte" +
                                        " WHERE CodeContexte =" + context_text);
  });
  ResumeFieldText(names, 2, *records, "Nom");
}

}  // namespace quillow
