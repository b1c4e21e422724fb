// The one entry point that scores: R's columns in, the outcomes of every entry on every run out.
//
//   .Call(rivurorudo_score, names, options, observed, simulated, times, dates, na.rm, levels,
//         main.observed, threads)
//
//   names       the table names of the entries to score (gof() gives many, a function one)
//   options     a list with one numeric vector per entry: its options, in the entry's order
//   observed    a numeric matrix (a column per run, or one column for every run), a numeric vector
//               (one column), or a list of numeric vectors of one length (a data frame's columns);
//               a descriptor's series
//   simulated   the same shapes with one column per run, or NULL for a descriptor
//   times       numeric, one per step (linear days on dates), or NULL: 1, 2, 3, ...
//   levels      NULL, or the two peak thresholds c(min, max)
//   threads     0 for every processor
//
// Returns list(values, codes, pairs, causes, lists): values holds one matrix per entry (its results
// by run), codes, pairs and causes are entries by runs (a cause is NA on success), and lists holds
// per entry NULL or, per run, list(values = the per-peak lists, steps = the caller's steps of each
// list of times, NULL for the others).
//
// R checks the arguments before it calls; the checks here only keep a wrong call from reading
// memory it should not, and stop it with a message.
#include <Rcpp.h>

#include <string>
#include <vector>

#include "analysis/measure_table.h"
#include "analysis/peaks.h"
#include "scoring.h"

namespace {

// The columns of x, each of steps doubles.
std::vector<const double*> Columns(SEXP x, const char* what, R_xlen_t* steps)
{
    std::vector<const double*> columns;
    auto length = [&](R_xlen_t n) {
        if (*steps >= 0 && n != *steps)
            Rcpp::stop("%s: every column must have %d steps, not %d", what, int(*steps), int(n));
        if (n > R_xlen_t(lastSeriesStep))
            Rcpp::stop("%s: a series can have at most %d steps", what, int(lastSeriesStep));
        *steps = n;
    };
    if (TYPEOF(x) == REALSXP) {
        if (Rf_isMatrix(x)) {
            const R_xlen_t rows = Rf_nrows(x);
            const R_xlen_t cols = Rf_ncols(x);
            length(rows);
            for (R_xlen_t k = 0; k < cols; ++k)
                columns.push_back(REAL(x) + k * rows);
        } else {
            length(XLENGTH(x));
            columns.push_back(REAL(x));
        }
        return columns;
    }
    if (TYPEOF(x) == VECSXP) {
        for (R_xlen_t k = 0; k < XLENGTH(x); ++k) {
            SEXP column = VECTOR_ELT(x, k);
            if (TYPEOF(column) != REALSXP)
                Rcpp::stop("%s: column %d is not a vector of doubles", what, int(k + 1));
            length(XLENGTH(column));
            columns.push_back(REAL(column));
        }
        return columns;
    }
    Rcpp::stop("%s must be doubles: a vector, a matrix or a list of columns", what);
}

bool Flag(SEXP x, const char* what)
{
    if (TYPEOF(x) != LGLSXP || XLENGTH(x) != 1 || LOGICAL(x)[0] == NA_LOGICAL)
        Rcpp::stop("%s must be TRUE or FALSE", what);
    return LOGICAL(x)[0] != 0;
}

ScoringRequest RequestOf(SEXP names, SEXP options, SEXP observed, SEXP simulated, SEXP times, SEXP dates,
                         SEXP naRm, SEXP levels, SEXP mainObserved, SEXP threads)
{
    ScoringRequest request;
    const Rcpp::CharacterVector entryNames(names);
    const Rcpp::List entryOptions(options);
    if (entryOptions.size() != entryNames.size())
        Rcpp::stop("one vector of options per measure is needed");
    for (R_xlen_t k = 0; k < entryNames.size(); ++k) {
        const std::string name(entryNames[k]);
        const MeasureEntry* entry = FindMeasure(name);
        if (!entry)
            Rcpp::stop("no measure is called '%s'", name);
        const Rcpp::NumericVector values(entryOptions[k]);
        if (size_t(values.size()) != entry->options.size())
            Rcpp::stop("%s takes %d options, not %d", name, int(entry->options.size()), int(values.size()));
        request.entries.push_back(entry);
        request.options.emplace_back(values.begin(), values.end());
    }
    const bool pairs = !Rf_isNull(simulated);
    for (const MeasureEntry* entry : request.entries)
        if ((entry->reads == MeasureReads::pair) != pairs)
            Rcpp::stop("%s reads %s", entry->name, pairs ? "one series" : "an observed and a simulated series");

    R_xlen_t steps = -1;
    request.pairs = pairs;
    request.observed = Columns(observed, "obs", &steps);
    if (pairs) {
        request.simulated = Columns(simulated, "sim", &steps);
        const size_t observedColumns = request.observed.size();
        if (observedColumns != 1 && observedColumns != request.simulated.size())
            Rcpp::stop("obs needs one column, or one per column of sim");
    }
    request.steps = LONG(steps);
    if (!Rf_isNull(times)) {
        if (TYPEOF(times) != REALSXP || XLENGTH(times) != steps)
            Rcpp::stop("times must be %d doubles", int(steps));
        request.times = REAL(times);
    }
    request.dates = Flag(dates, "dates");
    request.naRm = Flag(naRm, "na.rm");
    if (!Rf_isNull(levels)) {
        if (TYPEOF(levels) != REALSXP || XLENGTH(levels) != 2 ||
            CheckPeakLevels(PeakLevels{REAL(levels)[0], REAL(levels)[1]}) != ThresholdFault::none)
            Rcpp::stop("the thresholds must be two numbers, the lower first");
        request.levels = PeakLevels{REAL(levels)[0], REAL(levels)[1]};
        request.levelsGiven = true;
    }
    request.mainIsObserved = Flag(mainObserved, "main");
    const int threadCount = Rcpp::as<int>(threads);
    if (threadCount < 0)
        Rcpp::stop("threads must be 0 or more");
    request.threads = unsigned(threadCount);
    return request;
}

// The sentence of a failure: the kernel's cause, or one for the code, with its step and the code.
std::string Sentence(const RunOutcome& outcome)
{
    std::string sentence;
    if (outcome.cause.text) {
        sentence = outcome.cause.text;
    } else if (outcome.code == E_UNEXPECTED) {
        sentence = "a denominator of the measure is 0";
    } else if (outcome.code == E_FAIL) {
        sentence = "the series has no shape that the measure can use";
    } else if (outcome.code == E_OUTOFMEMORY) {
        sentence = "there is not enough memory";
    } else {
        sentence = "the measure failed";
    }
    if (outcome.cause.step > 0)
        sentence += " (step " + std::to_string(outcome.cause.step) + ")";
    char code[16];
    snprintf(code, sizeof code, "0x%08X", unsigned(outcome.code));
    const char* name = CodeName(outcome.code);
    sentence += std::string(" [") + (name ? name : code) + "]";
    return sentence;
}

void AskForInterrupt(void*) { R_CheckUserInterrupt(); }

// On the calling thread only: whether the user asked R to stop.
bool Interrupted() { return R_ToplevelExec(AskForInterrupt, nullptr) == FALSE; }

Rcpp::List ListsOf(const MeasureEntry& entry, const RunLists& lists)
{
    Rcpp::List values(entry.lists.size());
    Rcpp::List steps(entry.lists.size());
    for (size_t j = 0; j < entry.lists.size(); ++j) {
        values[j] = Rcpp::NumericVector(lists.lists[j].begin(), lists.lists[j].end());
        if (entry.lists[j].time)
            steps[j] = Rcpp::NumericVector(lists.steps[j].begin(), lists.steps[j].end());
    }
    return Rcpp::List::create(Rcpp::Named("values") = values, Rcpp::Named("steps") = steps);
}

}  // namespace

extern "C" SEXP rivurorudo_score(SEXP names, SEXP options, SEXP observed, SEXP simulated, SEXP times, SEXP dates,
                                 SEXP naRm, SEXP levels, SEXP mainObserved, SEXP threads)
{
    BEGIN_RCPP
    const ScoringRequest request =
        RequestOf(names, options, observed, simulated, times, dates, naRm, levels, mainObserved, threads);
    const ScoringResult result = Score(request, Interrupted);
    if (result.interrupted)
        throw Rcpp::internal::InterruptedException();

    const size_t entries = request.entries.size();
    const size_t runs = request.runs();
    Rcpp::List values(entries);
    const int rows = int(entries);
    const int columns = int(runs);
    Rcpp::IntegerMatrix codes(rows, columns);
    Rcpp::IntegerMatrix pairs(rows, columns);
    Rcpp::CharacterMatrix causes(rows, columns);
    Rcpp::List lists(entries);
    for (size_t k = 0; k < entries; ++k) {
        const MeasureEntry& entry = *request.entries[k];
        Rcpp::NumericMatrix entryValues(int(entry.results.size()), columns);
        Rcpp::List entryLists(entry.lists.empty() ? 0 : runs);
        for (size_t run = 0; run < runs; ++run) {
            const RunOutcome& outcome = result.outcomes[k * runs + run];
            const bool failed = FAILED(outcome.code);
            for (size_t j = 0; j < entry.results.size(); ++j)
                entryValues(int(j), int(run)) = failed || outcome.missing ? NA_REAL : outcome.values[j];
            codes(int(k), int(run)) = int(outcome.code);
            pairs(int(k), int(run)) = int(outcome.pairs);
            if (failed)
                causes(int(k), int(run)) = Sentence(outcome);
            else
                causes(int(k), int(run)) = NA_STRING;
            if (!entry.lists.empty())
                entryLists[run] = failed ? R_NilValue : SEXP(ListsOf(entry, result.lists[k * runs + run]));
        }
        values[k] = entryValues;
        if (!entry.lists.empty())
            lists[k] = entryLists;
    }
    return Rcpp::List::create(Rcpp::Named("values") = values, Rcpp::Named("codes") = codes,
                              Rcpp::Named("pairs") = pairs, Rcpp::Named("causes") = causes,
                              Rcpp::Named("lists") = lists);
    END_RCPP
}
