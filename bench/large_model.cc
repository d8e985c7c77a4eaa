// Writes the large process model of the page benchmarks.
#include "bench/large_model.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include "bench/bench_support.h"
#include "tests/support/sqlite_writer.h"

namespace quillow::bench {
namespace {

using Cell = testing::SqliteWriter::Cell;

std::string Text(const std::string& prefix, int code) { return prefix + std::to_string(code); }

// Rounds to the nearest count and never goes below 1: 49 at scale 0.25 gives 12, and 20 at scale
// 0.01 gives 1.
int Scaled(int full, double scale) {
  return std::max(1, static_cast<int>(std::lround(full * scale)));
}

}  // namespace

ModelShape ShapeAt(double scale) {
  ModelShape shape;
  shape.contexts = Scaled(3000, scale);
  shape.methods = Scaled(20, scale);
  shape.situations = Scaled(500, scale);
  shape.intentions = Scaled(500, scale);
  shape.big = Scaled(100, scale);
  // 49 and not 50: the browser posts every chosen name as a field of its own,
  // and the gateway reads at most 100 form fields; 50 situations, the And/Or
  // choice and 50 intentions would push the chosen methods ("ChaineMeth",
  // the last field) out, and the page would fail.
  shape.chosen = Scaled(49, scale);
  // The special codes follow the 3K matching contexts, B components, B alternatives and B - 1 next
  // steps, so at scale 1 (K 49, B 100) they are 447, 448, 449 and 450.
  const int specials = 3 * shape.chosen + 3 * shape.big;
  shape.big_plan = specials;
  shape.big_choice = specials + 1;
  shape.stepped = specials + 2;
  shape.stepped_plan = specials + 3;
  // Situations and intentions both scale from 500, so one check covers both spreads; at scale
  // 0.001 the stepped plan falls on 9 against 3 contexts, and this throws.
  if (shape.stepped_plan >= shape.contexts || 2 * shape.chosen >= shape.situations) {
    throw std::runtime_error("scale too small for the model's layout");
  }
  return shape;
}

std::string SituationName(int code) {
  return "Situation " + std::to_string(code) + ": the product description is in state " +
         std::to_string(code);
}

std::string IntentionName(int code) {
  return "Intention " + std::to_string(code) + ": reach goal " + std::to_string(code);
}

void WriteLargeModel(const std::string& path, const std::string& schema_path,
                     const ModelShape& shape) {
  testing::SqliteWriter model(path);
  // The schema script runs before the transaction opens; every row then goes into one transaction,
  // committed at the end.
  model.Execute(ReadWholeFile(schema_path), "schema");
  model.Execute("BEGIN");

  const int k = shape.chosen;
  const int b = shape.big;
  // At scale 1 the components are 148 to 247, the alternatives 248 to 347 and the next steps 348
  // to 446.
  const int components = 3 * k + 1;
  const int alternatives = components + b;
  const int next_steps = alternatives + b;  // b - 1 of them, then the stepped plan
  // This is the first context after the stepped plan, 451 at scale 1, and it leads the first plan
  // of ten.
  const int groups = shape.stepped_plan + 1;
  // Ordinary contexts draw situations and intentions only from codes above 2K, so they never match
  // the chosen ones; at scale 1 that leaves 402 codes, 99 to 500.
  const int spread_situations = shape.situations - 2 * k;
  const int spread_intentions = shape.intentions - 2 * k;

  for (int m = 1; m <= shape.methods; ++m) {
    model.Insert("Methode", {m, Text("Method ", m) + " for a large requirements process"});
  }
  for (int s = 1; s <= shape.situations; ++s) {
    model.Insert("Situation", {s, SituationName(s),
                               "Informally: the work has reached milestone " + std::to_string(s) +
                                   " and the team holds its documents.",
                               Text("graphic of situation ", s), Text("sit-", s) + ".svg"});
  }
  for (int i = 1; i <= shape.intentions; ++i) {
    model.Insert("Intention",
                 {i, IntentionName(i), "Reach", Text("goal ", i),
                  "Informally: what the team wants to achieve at step " + std::to_string(i) + "."});
  }

  auto method_of = [&](int c) { return (c - 1) % shape.methods + 1; };
  for (int c = 1; c <= shape.contexts; ++c) {
    const int m = method_of(c);
    const int j = (c - 1) / shape.methods;  // the context's place within its method
    // For context 1000 at scale 1, m is 20 and j is 49, which gives situation 99 + 309 = 408 and
    // intention 99 + 394 = 493.
    int situation = 2 * k + 1 + (j + 13 * m) % spread_situations;
    int intention = 2 * k + 1 + (j + 17 * m + 5) % spread_intentions;
    // With K 49, context 30 gets situation 30 and intention 30, context 60 gets situation 11 and
    // intention 60, and context 120 gets situation 71 and intention 22.
    if (c <= k) {
      situation = c;
      intention = c;
    } else if (c <= 2 * k) {
      situation = c - k;
      intention = c;
    } else if (c <= 3 * k) {
      situation = c - k;
      intention = c - 2 * k;
    }
    std::string type = "Executable";
    // Plans are the big plan, the stepped plan and every tenth context from groups on (451, 461,
    // ... at scale 1); only the big choice is a Choice.
    if (c == shape.big_plan || c == shape.stepped_plan || (c >= groups && (c - groups) % 10 == 0)) {
      type = "Plan";
    } else if (c == shape.big_choice) {
      type = "Choice";
    }
    model.Insert(
        "Contexte",
        {c, Text("Context ", c) + ": carry out the activity of step " + std::to_string(c), type,
         "Produce the deliverable of step " + std::to_string(c) + " and have it reviewed",
         "Without it the next steps of the process lack their input (" + std::to_string(c) + ")",
         Text("cxt-", c) + ".svg",
         "<b>How:</b> gather the inputs of step " + std::to_string(c) +
             ", work through them with the stakeholders, write the result down and check it "
             "against the goals; <i>keep</i> the open issues in the issue list.",
         "Requirements engineering group", "Goal-driven", "Step", situation, intention,
         std::monostate{}, Text("gcx-", c) + ".svg", m});
    model.Insert("MethodSet", {c, m});
    // Every fifth context gets one example, coded like the context, and a row linking the two.
    if (c % 5 == 0) {
      model.Insert("Exemple", {c, "An example of the deliverable of step " + std::to_string(c),
                               Text("ex-", c) + ".svg"});
      model.Insert("EnsembleExemples", {c, c});
    }
  }

  // Each association row holds origin, target, kind, father and argument; monostate is passed
  // where a row has no father or argument.
  auto associate = [&](int from, int to, const char* kind, Cell father, Cell argument) {
    model.Insert("Associés", {from, to, kind, father, argument});
  };
  // Argument codes count up from 1 in insertion order, and each alternative and each Next link
  // gets a fresh one.
  int argument = 0;
  auto new_argument = [&](const std::string& text) {
    ++argument;
    model.Insert("Argument", {argument, text + " (" + std::to_string(argument) + ")"});
    return argument;
  };

  // The big plan: its first component starts it, all are its children.
  associate(shape.big_plan, components, "Start", std::monostate{}, std::monostate{});
  for (int c = components; c < components + b; ++c) {
    associate(shape.big_plan, c, "Child", std::monostate{}, std::monostate{});
    associate(c, shape.big_plan, "Father", std::monostate{}, std::monostate{});
  }
  // The big choice: every alternative with its argument.
  for (int c = alternatives; c < alternatives + b; ++c) {
    associate(
        shape.big_choice, c, "Child", std::monostate{},
        new_argument("Take this way when the situation asks for alternative " + std::to_string(c)));
    associate(c, shape.big_choice, "Father", std::monostate{}, std::monostate{});
  }
  // The stepped context: b next steps within its plan, the last the plan itself.
  associate(shape.stepped_plan, shape.stepped, "Start", std::monostate{}, std::monostate{});
  associate(shape.stepped_plan, shape.stepped, "Child", std::monostate{}, std::monostate{});
  associate(shape.stepped, shape.stepped_plan, "Father", std::monostate{}, std::monostate{});
  for (int step = 0; step < b; ++step) {
    // Steps 0 to B - 2 go to the next steps, 348 to 446 at scale 1, and the last goes to the
    // stepped plan, which makes B Next links, each fathered by that plan.
    const int next = step < b - 1 ? next_steps + step : shape.stepped_plan;
    associate(shape.stepped, next, "Next", shape.stepped_plan,
              new_argument("Go on with " + std::to_string(next) + " when its input is ready"));
    if (next != shape.stepped_plan) {
      associate(shape.stepped_plan, next, "Child", std::monostate{}, std::monostate{});
      associate(next, shape.stepped_plan, "Father", std::monostate{}, std::monostate{});
    }
  }
  // The rest: plans of ten, each started by its first member.
  for (int leader = groups; leader + 9 <= shape.contexts; leader += 10) {
    // Leader 451 starts with 452 and has 452 to 460 as children, chained by eight Next links; the
    // loop ends when fewer than nine contexts follow a leader.
    associate(leader, leader + 1, "Start", std::monostate{}, std::monostate{});
    for (int member = leader + 1; member <= leader + 9; ++member) {
      associate(leader, member, "Child", std::monostate{}, std::monostate{});
      associate(member, leader, "Father", std::monostate{}, std::monostate{});
      if (member < leader + 9) {
        associate(member, member + 1, "Next", leader,
                  new_argument("Then step " + std::to_string(member + 1)));
      }
    }
  }

  model.Execute("COMMIT");
  model.Close();
}

}  // namespace quillow::bench
