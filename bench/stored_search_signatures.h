// The counters of the search by cost and the streamed search on fixed workloads: each run's
// report line without "seconds". search_bench --check compares fresh runs of mbprove with
// them (the suite runs it as a test), so that a change of either search's calls shows at once.
// The workloads: the ten 7x7 classes (lines of five, Maker's first cell, Breaker to move) by
// cost and streamed, two 8x8 positions four moves deep, and the streamed search with a table
// of 1 MiB, which replaces entries and searches them again; all of them without the
// forcing tests (--no-forcing), and four with them (--forcing): the centre of 7x7 and the
// 8x8 position whose calls they cut most, by cost and streamed. The threat search's: Maker's
// wins with lines of four from the empty board on boards of one, two and four cell words,
// after a first cell on 6x6 (Breaker to move: the pass and the replies in its zone), the
// threat-space search with every reply at the root, and 4x4, which Breaker wins at the
// complete depth.
#pragma once

namespace bench {

// Expected results as plain data: each row pairs one command line of mbprove with the report line
// and the exit status that belong to it. Whoever checks a row runs the arguments up to the null
// pointer, drops "seconds" from the report and sets the rest against the stored text. Rows are
// filled by position, so a field inserted or moved in the struct shifts the values of every row,
// and only trailing fields can be left out. Nothing here derives one field from another: when a
// row's arguments change, its signature and status have to be taken from a new run of exactly
// those arguments.
struct StoredSearchRun {
    // A label for people; it is not among the arguments, so nothing but care keeps it in step with
    // them. The rows use the pattern search, then start, then what is special about the run:
    // "stream-d4-1MiB" is "stream-d4" with "--memory 1" added. The cell in a label is the name of
    // the number given to --cell, counted row by row: on 7x7, b2 is column 1 of row 1 (both from
    // 0), so 1 * 7 + 1 = 8, and c3 is 2 * 7 + 2 = 16. No two rows share a label, so a label is
    // enough to find its row.
    const char* name;
    // The program's own name is not included. Twelve is exactly what the longest rows need:
    // "threat-6x6-c3-every-reply" and "stream-8x8-a-1MiB" have 11 arguments and the null pointer.
    // A row with one more argument needs a larger array here; with 12 arguments and no null
    // pointer it would still compile, and a reader looking for the end would run past the array.
    // In shorter rows the unused elements are null too. A position such as "maker=c3 breaker=
    // tomove=breaker" is a single element with spaces inside, so it has to reach mbprove as one
    // argument, not split into words.
    const char* args[12];   // mbprove's arguments, ended by nullptr
    // Each value is written as several raw literals, which the language joins into one string with
    // nothing between them. The comma at a break therefore stands inside the piece before it: one
    // piece ends with "g":-1, and the next starts with "breaker". A comma lost or doubled at a
    // break changes the text, as does a space, and no line end closes the string. Runs started
    // with --cell carry that number in "f" (24 for d4), while runs started with --position carry
    // -1 there, even when Maker holds a single cell as in "threat-6x6-c3-every-reply". In every
    // row "g" is -1.
    const char* signature;  // the report line without "seconds"
    // Last in the struct so that rows where Breaker wins can leave it out and get 0. It goes with
    // the "breaker" value of the signature: the five rows with "breaker":false, all of the threat
    // search, end with an explicit 1, and the rows with "breaker":true have none, "threat-4x4-k4"
    // among them. A new row for a Maker win needs the trailing 1 after its signature, or it would
    // expect status 0 together with a report that says Maker wins.
    int status = 0;         // mbprove's exit status (1: a Maker win)
};

// The row count comes from the initializer, so a new row needs no number changed elsewhere. Rows
// with the same start and options by cost and streamed agree in every counter but "nodes", where
// the streamed run has as many or fewer: 8022 against 7576 for d4, 6020 in both for d1. A
// difference in another counter after an update means that the two searches no longer make the
// same calls. The 1 MiB rows differ slightly from their full-table partners, for example 12279
// calls against 12278 for d4. The threat rows have 0 in all counters from "pairCalls" to
// "rzSkips".
inline constexpr StoredSearchRun STORED_SEARCH_RUNS[] = {
    {"cost-a1",
     {"--cell", "0", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=a1 breaker= tomove=breaker","f":0,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":326,"tt":315,"nodes":315,"pairCalls":311,)"
     R"("pairFound":137,"potentialTerms":0,"reducePairs":216,"domPrunes":1431,"rzSkips":52})"},
    {"cost-b1",
     {"--cell", "1", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=b1 breaker= tomove=breaker","f":1,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8110,"tt":6052,"nodes":6053,)"
     R"("pairCalls":6875,"pairFound":2498,"potentialTerms":103,"reducePairs":6388,)"
     R"("domPrunes":32083,"rzSkips":1477})"},
    {"cost-c1",
     {"--cell", "2", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=c1 breaker= tomove=breaker","f":2,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8537,"tt":6462,"nodes":6466,)"
     R"("pairCalls":7544,"pairFound":2796,"potentialTerms":121,"reducePairs":6320,)"
     R"("domPrunes":30909,"rzSkips":1794})"},
    {"cost-d1",
     {"--cell", "3", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d1 breaker= tomove=breaker","f":3,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8093,"tt":6020,"nodes":6020,)"
     R"("pairCalls":7036,"pairFound":2559,"potentialTerms":51,"reducePairs":5998,)"
     R"("domPrunes":31013,"rzSkips":1414})"},
    {"cost-b2",
     {"--cell", "8", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=b2 breaker= tomove=breaker","f":8,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":15245,"tt":11881,"nodes":11881,)"
     R"("pairCalls":13398,"pairFound":5102,"potentialTerms":131,"reducePairs":11524,)"
     R"("domPrunes":61993,"rzSkips":3211})"},
    {"cost-c2",
     {"--cell", "9", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=c2 breaker= tomove=breaker","f":9,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8442,"tt":5258,"nodes":5283,)"
     R"("pairCalls":7004,"pairFound":2024,"potentialTerms":194,"reducePairs":7206,)"
     R"("domPrunes":35545,"rzSkips":1349})"},
    {"cost-d2",
     {"--cell", "10", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d2 breaker= tomove=breaker","f":10,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":16198,"tt":12722,"nodes":12725,)"
     R"("pairCalls":14142,"pairFound":5150,"potentialTerms":359,"reducePairs":12421,)"
     R"("domPrunes":70210,"rzSkips":2870})"},
    {"cost-c3",
     {"--cell", "16", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=c3 breaker= tomove=breaker","f":16,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":14666,"tt":9829,"nodes":9879,)"
     R"("pairCalls":12333,"pairFound":3586,"potentialTerms":297,"reducePairs":14217,)"
     R"("domPrunes":70117,"rzSkips":2457})"},
    {"cost-d3",
     {"--cell", "17", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d3 breaker= tomove=breaker","f":17,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8224,"tt":5850,"nodes":5866,)"
     R"("pairCalls":7197,"pairFound":2421,"potentialTerms":94,"reducePairs":7607,)"
     R"("domPrunes":33038,"rzSkips":1805})"},
    {"cost-d4",
     {"--cell", "24", "--search", "cost", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d4 breaker= tomove=breaker","f":24,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":12278,"tt":7860,"nodes":8022,)"
     R"("pairCalls":9990,"pairFound":2085,"potentialTerms":188,"reducePairs":19035,)"
     R"("domPrunes":60953,"rzSkips":1769})"},
    {"stream-a1",
     {"--cell", "0", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=a1 breaker= tomove=breaker","f":0,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":326,"tt":315,"nodes":315,"pairCalls":311,)"
     R"("pairFound":137,"potentialTerms":0,"reducePairs":216,"domPrunes":1431,"rzSkips":52})"},
    {"stream-b1",
     {"--cell", "1", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=b1 breaker= tomove=breaker","f":1,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8110,"tt":6052,"nodes":6051,)"
     R"("pairCalls":6875,"pairFound":2498,"potentialTerms":103,"reducePairs":6388,)"
     R"("domPrunes":32083,"rzSkips":1477})"},
    {"stream-c1",
     {"--cell", "2", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=c1 breaker= tomove=breaker","f":2,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8537,"tt":6462,"nodes":6458,)"
     R"("pairCalls":7544,"pairFound":2796,"potentialTerms":121,"reducePairs":6320,)"
     R"("domPrunes":30909,"rzSkips":1794})"},
    {"stream-d1",
     {"--cell", "3", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d1 breaker= tomove=breaker","f":3,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8093,"tt":6020,"nodes":6020,)"
     R"("pairCalls":7036,"pairFound":2559,"potentialTerms":51,"reducePairs":5998,)"
     R"("domPrunes":31013,"rzSkips":1414})"},
    {"stream-b2",
     {"--cell", "8", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=b2 breaker= tomove=breaker","f":8,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":15245,"tt":11881,"nodes":11881,)"
     R"("pairCalls":13398,"pairFound":5102,"potentialTerms":131,"reducePairs":11524,)"
     R"("domPrunes":61993,"rzSkips":3211})"},
    {"stream-c2",
     {"--cell", "9", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=c2 breaker= tomove=breaker","f":9,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8442,"tt":5258,"nodes":5219,)"
     R"("pairCalls":7004,"pairFound":2024,"potentialTerms":194,"reducePairs":7206,)"
     R"("domPrunes":35545,"rzSkips":1349})"},
    {"stream-d2",
     {"--cell", "10", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d2 breaker= tomove=breaker","f":10,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":16198,"tt":12722,"nodes":12717,)"
     R"("pairCalls":14142,"pairFound":5150,"potentialTerms":359,"reducePairs":12421,)"
     R"("domPrunes":70210,"rzSkips":2870})"},
    {"stream-c3",
     {"--cell", "16", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=c3 breaker= tomove=breaker","f":16,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":14666,"tt":9829,"nodes":9751,)"
     R"("pairCalls":12333,"pairFound":3586,"potentialTerms":297,"reducePairs":14217,)"
     R"("domPrunes":70117,"rzSkips":2457})"},
    {"stream-d3",
     {"--cell", "17", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d3 breaker= tomove=breaker","f":17,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":8224,"tt":5850,"nodes":5828,)"
     R"("pairCalls":7197,"pairFound":2421,"potentialTerms":94,"reducePairs":7607,)"
     R"("domPrunes":33038,"rzSkips":1805})"},
    {"stream-d4",
     {"--cell", "24", "--search", "stream", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d4 breaker= tomove=breaker","f":24,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":12278,"tt":7860,"nodes":7576,)"
     R"("pairCalls":9990,"pairFound":2085,"potentialTerms":188,"reducePairs":19035,)"
     R"("domPrunes":60953,"rzSkips":1769})"},
    {"stream-d4-1MiB",
     {"--cell", "24", "--search", "stream", "--memory", "1", "--no-forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d4 breaker= tomove=breaker","f":24,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":12279,"tt":7780,"nodes":7578,)"
     R"("pairCalls":9991,"pairFound":2085,"potentialTerms":188,"reducePairs":19042,)"
     R"("domPrunes":60972,"rzSkips":1769})"},
    {"cost-8x8-a",
     {"--board", "8x8", "--k", "5", "--position",
      "maker=d2,a3,c3,d4 breaker=d3,e4,e5 tomove=breaker", "--search", "cost", "--no-forcing",
      nullptr},
     R"({"board":"8x8","k":5,"position":"maker=d2,a3,c3,d4 breaker=d3,e4,e5 tomove=breaker",)"
     R"("f":-1,"g":-1,"breaker":true,"timedout":false,"calls":20680,"tt":15047,)"
     R"("nodes":15301,"pairCalls":18491,"pairFound":6669,"potentialTerms":109,)"
     R"("reducePairs":12153,"domPrunes":171472,"rzSkips":3620})"},
    {"cost-8x8-b",
     {"--board", "8x8", "--k", "5", "--position",
      "maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker", "--search", "cost", "--no-forcing",
      nullptr},
     R"({"board":"8x8","k":5,"position":"maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker",)"
     R"("f":-1,"g":-1,"breaker":true,"timedout":false,"calls":9285,"tt":5158,"nodes":6619,)"
     R"("pairCalls":6573,"pairFound":1607,"potentialTerms":0,"reducePairs":6292,)"
     R"("domPrunes":60077,"rzSkips":795})"},
    {"stream-8x8-a",
     {"--board", "8x8", "--k", "5", "--position",
      "maker=d2,a3,c3,d4 breaker=d3,e4,e5 tomove=breaker", "--search", "stream", "--no-forcing",
      nullptr},
     R"({"board":"8x8","k":5,"position":"maker=d2,a3,c3,d4 breaker=d3,e4,e5 tomove=breaker",)"
     R"("f":-1,"g":-1,"breaker":true,"timedout":false,"calls":20680,"tt":15047,)"
     R"("nodes":14699,"pairCalls":18491,"pairFound":6669,"potentialTerms":109,)"
     R"("reducePairs":12153,"domPrunes":171472,"rzSkips":3620})"},
    {"stream-8x8-b",
     {"--board", "8x8", "--k", "5", "--position",
      "maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker", "--search", "stream", "--no-forcing",
      nullptr},
     R"({"board":"8x8","k":5,"position":"maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker",)"
     R"("f":-1,"g":-1,"breaker":true,"timedout":false,"calls":9285,"tt":5158,"nodes":3653,)"
     R"("pairCalls":6573,"pairFound":1607,"potentialTerms":0,"reducePairs":6292,)"
     R"("domPrunes":60077,"rzSkips":795})"},
    {"stream-8x8-a-1MiB",
     {"--board", "8x8", "--k", "5", "--position",
      "maker=d2,a3,c3,d4 breaker=d3,e4,e5 tomove=breaker", "--search", "stream", "--memory", "1",
      "--no-forcing", nullptr},
     R"({"board":"8x8","k":5,"position":"maker=d2,a3,c3,d4 breaker=d3,e4,e5 tomove=breaker",)"
     R"("f":-1,"g":-1,"breaker":true,"timedout":false,"calls":20682,"tt":13693,)"
     R"("nodes":14719,"pairCalls":18507,"pairFound":6675,"potentialTerms":109,)"
     R"("reducePairs":12164,"domPrunes":171575,"rzSkips":3620})"},
    {"cost-d4-forcing",
     {"--cell", "24", "--search", "cost", "--forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d4 breaker= tomove=breaker","f":24,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":12268,"tt":8171,"nodes":8172,)"
     R"("pairCalls":9924,"pairFound":2139,"potentialTerms":188,"reducePairs":19239,)"
     R"("domPrunes":62845,"rzSkips":1785})"},
    {"stream-d4-forcing",
     {"--cell", "24", "--search", "stream", "--forcing", nullptr},
     R"({"board":"7x7","k":5,"position":"maker=d4 breaker= tomove=breaker","f":24,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":12268,"tt":8171,"nodes":7714,)"
     R"("pairCalls":9924,"pairFound":2139,"potentialTerms":188,"reducePairs":19239,)"
     R"("domPrunes":62845,"rzSkips":1785})"},
    {"cost-8x8-b-forcing",
     {"--board", "8x8", "--k", "5", "--position",
      "maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker", "--search", "cost", "--forcing",
      nullptr},
     R"({"board":"8x8","k":5,"position":"maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker",)"
     R"("f":-1,"g":-1,"breaker":true,"timedout":false,"calls":2110,"tt":1713,"nodes":1713,)"
     R"("pairCalls":1994,"pairFound":545,"potentialTerms":0,"reducePairs":985,)"
     R"("domPrunes":14821,"rzSkips":237})"},
    {"stream-8x8-b-forcing",
     {"--board", "8x8", "--k", "5", "--position",
      "maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker", "--search", "stream", "--forcing",
      nullptr},
     R"({"board":"8x8","k":5,"position":"maker=b2,e2,d4,c5 breaker=e3,e4,d5 tomove=breaker",)"
     R"("f":-1,"g":-1,"breaker":true,"timedout":false,"calls":2110,"tt":1713,"nodes":1226,)"
     R"("pairCalls":1994,"pairFound":545,"potentialTerms":0,"reducePairs":985,)"
     R"("domPrunes":14821,"rzSkips":237})"},
    {"threat-7x7-k4",
     {"--board", "7x7", "--k", "4", "--position", "maker= breaker= tomove=maker", "--search",
      "threat", nullptr},
     R"({"board":"7x7","k":4,"position":"maker= breaker= tomove=maker","f":-1,"g":-1,)"
     R"("breaker":false,"timedout":false,"calls":2782,"tt":665,"nodes":496,"pairCalls":0,)"
     R"("pairFound":0,"potentialTerms":0,"reducePairs":0,"domPrunes":0,"rzSkips":0})",
     1},
    {"threat-9x9-k4",
     {"--board", "9x9", "--k", "4", "--position", "maker= breaker= tomove=maker", "--search",
      "threat", nullptr},
     R"({"board":"9x9","k":4,"position":"maker= breaker= tomove=maker","f":-1,"g":-1,)"
     R"("breaker":false,"timedout":false,"calls":4897,"tt":1141,"nodes":746,"pairCalls":0,)"
     R"("pairFound":0,"potentialTerms":0,"reducePairs":0,"domPrunes":0,"rzSkips":0})",
     1},
    {"threat-12x12-k4",
     {"--board", "12x12", "--k", "4", "--position", "maker= breaker= tomove=maker", "--search",
      "threat", nullptr},
     R"({"board":"12x12","k":4,"position":"maker= breaker= tomove=maker","f":-1,"g":-1,)"
     R"("breaker":false,"timedout":false,"calls":9343,"tt":2095,"nodes":1304,"pairCalls":0,)"
     R"("pairFound":0,"potentialTerms":0,"reducePairs":0,"domPrunes":0,"rzSkips":0})",
     1},
    {"threat-6x6-d1",
     {"--board", "6x6", "--k", "4", "--cell", "3", "--search", "threat", nullptr},
     R"({"board":"6x6","k":4,"position":"maker=d1 breaker= tomove=breaker","f":3,"g":-1,)"
     R"("breaker":false,"timedout":false,"calls":28861,"tt":4302,"nodes":3756,"pairCalls":0,)"
     R"("pairFound":0,"potentialTerms":0,"reducePairs":0,"domPrunes":0,"rzSkips":0})",
     1},
    {"threat-6x6-c3-every-reply",
     {"--board", "6x6", "--k", "4", "--position", "maker=c3 breaker= tomove=breaker", "--search",
      "threat", "--threat-space", "2", "--threat-every-reply", nullptr},
     R"({"board":"6x6","k":4,"position":"maker=c3 breaker= tomove=breaker","f":-1,"g":-1,)"
     R"("breaker":false,"timedout":false,"calls":1648,"tt":117,"nodes":921,"pairCalls":0,)"
     R"("pairFound":0,"potentialTerms":0,"reducePairs":0,"domPrunes":0,"rzSkips":0})",
     1},
    {"threat-4x4-k4",
     {"--board", "4x4", "--k", "4", "--position", "maker= breaker= tomove=maker", "--search",
      "threat", nullptr},
     R"({"board":"4x4","k":4,"position":"maker= breaker= tomove=maker","f":-1,"g":-1,)"
     R"("breaker":true,"timedout":false,"calls":224,"tt":192,"nodes":0,"pairCalls":0,)"
     R"("pairFound":0,"potentialTerms":0,"reducePairs":0,"domPrunes":0,"rzSkips":0})"},
};

}  // namespace bench
