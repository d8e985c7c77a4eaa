// A guidance database on which a choice's arguments come back in another
// order than its alternatives, for the tests of the component queries and of
// the choice's help page.
//
// Choice 20 has the alternatives 21, 22 and 23, argued by 3, 2 and 1. The
// index on Associés (CodeContexte, TypeAssocie) is gone and the statistics
// say that Argument is small and Associés large: the alternatives are then
// read by a scan of Associés (21, 22, 23), while the arguments are read by a
// scan of Argument that looks each association up by its CodeArgument (1, 2,
// 3, that is 23's first).
#ifndef QUILLOW_GUIDANCE_TESTING_ARGUMENT_ORDER_MODEL_H_
#define QUILLOW_GUIDANCE_TESTING_ARGUMENT_ORDER_MODEL_H_

namespace quillow::testing {

inline constexpr char kArgumentOrderModel[] = R"sql(
DROP INDEX AssociésContexte;
CREATE INDEX AssociésArgument ON Associés (CodeArgument);
INSERT INTO Contexte (CodeContexte, Nom, Type) VALUES
  (20, 'Choisir la voie', 'Choice'), (21, 'Voie A', 'Executable'),
  (22, 'Voie B', 'Executable'), (23, 'Voie C', 'Executable');
INSERT INTO Argument (CodeArgument, Argument) VALUES
  (1, 'Pour C'), (2, 'Pour B'), (3, 'Pour A');
INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, CodeArgument) VALUES
  (20, 21, 'Child', 3), (20, 22, 'Child', 2), (20, 23, 'Child', 1);
ANALYZE;
DELETE FROM sqlite_stat1;
INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES
  ('Associés', 'AssociésArgument', '100000 2'), ('Associés', 'AssociésAssocie', '100000 2 1'),
  ('Argument', NULL, '3'), ('Contexte', NULL, '100000');
)sql";

}  // namespace quillow::testing

#endif  // QUILLOW_GUIDANCE_TESTING_ARGUMENT_ORDER_MODEL_H_
