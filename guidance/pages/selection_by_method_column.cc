// The selection page of goalPick by the method column: the situations and intentions of the
// chosen methods read through Contexte.CodeMethode, method by method.
#include "guidance/pages/selection_by_method_column.h"

#include <memory>
#include <string>

#include "gateway/response.h"
#include "guidance/lists.h"
#include "guidance/pages/page_frame.h"
#include "guidance/pages/selection.h"
#include "guidance/queries/query.h"
#include "platform/dao/dao.h"
#include "platform/errors.h"

namespace quillow {
namespace {

// The situations (intentions) of the contexts whose CodeMethode is the code,
// one row per distinct name.
std::string SituationsOfMethodSql(int16_t code) {
  return std::string("Select distinctrow DescriptionFormelle From Situation ") +
         "Where CodeSituation In " + "(Select codeSituation from Contexte" +
         " where CodeMethode =" + CodeText(code) + ")" + " Group By DescriptionFormelle";
}

std::string IntentionsOfMethodSql(int16_t code) {
  return std::string("Select distinctrow NameIntention From Intention ") +
         "Where CodeIntention In " + "(Select codeIntention from Contexte" +
         " where CodeMethode =" + CodeText(code) + ")" + " Group By NameIntention";
}

}  // namespace

void BrowseSituationsIntentionsByMethodColumn() {
  MethodCodeList chosen;

  EmitPageHead();

  const int16_t count = ReadMethodChoices(chosen);
  if (count == 0) {
    WriteNoMethodChosen();
    return;
  }

  // A 21st code fails here, before the form line.
  const std::string chosen_codes = JoinMethodCodes(chosen, count);

  WriteSelectionForm(
      chosen_codes,
      [&] {
        for (int16_t i = 1; i <= count; ++i) WriteSituationOptionsByMethodColumn(chosen[i]);
      },
      [&] {
        for (int16_t i = 1; i <= count; ++i) WriteIntentionOptionsByMethodColumn(chosen[i]);
      });
}

void WriteSituationOptionsByMethodColumn(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> rows = OpenDynaset(database, SituationsOfMethodSql(code));
  if (rows->RecordCount() == 0) {
    EmitLine("Il n'y a aucune situation pour cette methode");
    return;
  }
  while (!rows->Eof()) {
    EmitLine("<option>" + PieceText(rows->Fields("DescriptionFormelle").Value));
    rows->MoveNext();
  }
}

void WriteIntentionOptionsByMethodColumn(int16_t code) {
  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> rows = OpenDynaset(database, IntentionsOfMethodSql(code));
  if (rows->RecordCount() == 0) {
    EmitLine("Il n'y a aucune intention pour cette méthode");
    return;
  }
  // From here on a statement that fails is abandoned and the next one runs.
  while (!rows->Eof()) {
    Resume([&] {
      const std::string name = PieceText(rows->Fields("NameIntention").Value);
      if (name != "") EmitLine("<option>" + name);
    });
    Resume([&] { rows->MoveNext(); });
  }
}

std::string BuildContextFilter(const Variant& /*first*/, std::string_view description) {
  // The description is the only value the filter is given, so it stands for
  // both halves: the situation's formal description and the intention's verb.
  // It enters each half as one literal, apostrophes doubled, so that no
  // description changes what the query does.
  const std::string value = SqlLiteral(description);
  return std::string("Select distinct * From Contexte ") +
         "Where CodeSituation In (Select CodeSituation From Situation" +
         " Where DescriptionFormelle = " + value + ")" +
         " Or CodeIntention In (Select CodeIntention From Intention" + " Where Verbe = " + value +
         ")";
}

}  // namespace quillow
