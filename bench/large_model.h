// A large process model for the page benchmarks, its size set by a scale
// factor: at scale 1, 3,000 contexts, 20 methods, 500 situations and 500
// intentions, a plan of 100 components, a choice of 100 alternatives and a
// context with 100 next steps (the lists of the pages hold 100 entries: 100
// fits, 101 fails), and 49 situations and 49 intentions chosen on the matching
// page (with the And/Or choice and the chosen methods, the 100 form fields the
// gateway reads). Every count shrinks with the scale.
//
// Layout of the contexts, K = the chosen situations (and intentions) of the
// matching page, B = the big lists:
//   1..K        situation k and intention k: matched by And and by Or
//   K+1..2K     situation k only: matched by Or through the situation
//   2K+1..3K    intention k only: matched by Or through the intention
//   then        the B components of the big plan, the B alternatives of the
//               big choice, B-1 next steps of the stepped context, and the big
//               plan, the big choice, the stepped context and its plan
//   the rest    plans of ten contexts: a Start and nine Child associations,
//               Father and Next associations inside each plan
// Context c belongs to method ((c - 1) mod methods) + 1.
#ifndef QUILLOW_BENCH_LARGE_MODEL_H_
#define QUILLOW_BENCH_LARGE_MODEL_H_

#include <string>
#include <vector>

namespace quillow::bench {

struct ModelShape {
  int contexts = 0;
  int methods = 0;
  int situations = 0;
  int intentions = 0;
  int big = 0;     // components of the big plan, alternatives, next steps
  int chosen = 0;  // situations and intentions chosen on the matching page (K)
  int big_plan = 0;
  int big_choice = 0;
  int stepped = 0;       // the context with `big` next steps
  int stepped_plan = 0;  // its father, the last of its next steps
};

ModelShape ShapeAt(double scale);

// The names the selection page offers and the matching page looks up.
std::string SituationName(int code);
std::string IntentionName(int code);

// Writes the model into a fresh SQLite file at path (replacing it), its
// tables made by the schema script at schema_path. Throws on failure.
void WriteLargeModel(const std::string& path, const std::string& schema_path,
                     const ModelShape& shape);

}  // namespace quillow::bench

#endif  // QUILLOW_BENCH_LARGE_MODEL_H_
