// The lists of matching contexts by the method column: one record set on the whole table
// Contexte, and the chosen method tested by CodeMethode in every criteria text.
#include "guidance/pages/matching_by_method_column.h"

#include <memory>
#include <string>

#include "guidance/pages/matching.h"
#include "guidance/queries/query.h"
#include "platform/dao/dao.h"

namespace quillow {

// One record set over the whole table Contexte serves every search, with the method code as one
// more criterion. The method loop is innermost, so matches come out by situation, then intention,
// then method. Contexts of unchosen methods never match.
void ListContextsMatchingAllByMethodColumn(const ChosenCodeList& situations,
                                           const ChosenCodeList& intentions,
                                           const MethodCodeList& methods, int16_t situation_count,
                                           int16_t intention_count, int16_t method_count) {
  AllMatches matches;

  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> rows = OpenDynaset(database, "Contexte");
  for (int16_t a = 1; a <= situation_count; ++a) {
    for (int16_t b = 1; b <= intention_count; ++b) {
      for (int16_t i = 1; i <= method_count; ++i) {
        FindAllMatches(*rows,
                       "[CodeSituation] = " + CodeText(situations[a]) + " And [CodeIntention] = " +
                           CodeText(intentions[b]) + " And [CodeMethode] = " + CodeText(methods[i]),
                       matches);
      }
    }
  }

  WriteAllMatches(matches);
}

// Situation matches come out by situation, then method, and intention matches by intention, then
// method. WriteAnyMatches then drops each intention match whose context is also a situation match.
void ListContextsMatchingAnyByMethodColumn(const ChosenCodeList& situations,
                                           const ChosenCodeList& intentions,
                                           const MethodCodeList& methods, int16_t situation_count,
                                           int16_t intention_count, int16_t method_count) {
  AnyMatches matches;

  dao::Database database = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> rows = OpenDynaset(database, "Contexte");
  // These criteria have no blank around "And": the record set reads
  // "[CodeSituation] = 5And[CodeMethode]= 3" as two comparisons.
  for (int16_t a = 1; a <= situation_count; ++a) {
    for (int16_t i = 1; i <= method_count; ++i) {
      FindSituationMatches(*rows,
                           "[CodeSituation] = " + CodeText(situations[a]) + "And" +
                               "[CodeMethode]= " + CodeText(methods[i]),
                           matches);
    }
  }
  for (int16_t b = 1; b <= intention_count; ++b) {
    for (int16_t i = 1; i <= method_count; ++i) {
      FindIntentionMatches(*rows,
                           "[CodeIntention] = " + CodeText(intentions[b]) + "And" +
                               "[CodeMethode]= " + CodeText(methods[i]),
                           matches);
    }
  }

  // With an empty method list no search runs and both counts stay zero, so only the no-match lines
  // are written.
  WriteAnyMatches(matches);
}

}  // namespace quillow
