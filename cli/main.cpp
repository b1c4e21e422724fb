// rivurorudo: the analysis component's measures for calibration runs.
//
// Reads one or more CSV files that share their time column, scores every simulated column against
// the observed one in parallel threads (through the component's measure kernels, on the columns
// themselves: cli/scoring.h), and prints one result per column as a
// table, JSON or CSV, optionally sorted best first and with the hydrograph of one run drawn as SVG.
// A measure that fails is reported with its code and what the code means; the run still succeeds.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/inputs.h"
#include "cli/plot.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/scoring.h"
#include "platform/atl.h"
#include "platform/text.h"

#ifdef _WIN32
#include <shellapi.h>
#endif

CComModule _Module;

namespace {

constexpr int exitFailure = 1;  // a file cannot be read or written, or the work cannot be done
constexpr int exitUsage = 2;  // the command line asks for something that cannot be done

struct Options {
    std::vector<std::string> files;
    std::string observed = "1";
    std::vector<std::string> simulated;
    std::string main = "observed";
    std::optional<double> minThreshold;
    std::optional<double> maxThreshold;
    std::string format = "table";
    std::optional<std::string> sort;
    bool dropMissing = false;
    std::optional<std::string> plot;
    std::string unit;
    std::optional<std::string> output;
    unsigned jobs = 1;
};

const char description[] =
    "Scores simulated hydrographs against an observed one: efficiency, r2, volume and timing errors,\n"
    "peaks, peak errors and limb slopes of every simulated column, in parallel. The first column of\n"
    "each FILE is the time (numbers or ISO 8601 dates), every other column a series named by its\n"
    "header; several files must have the same times, row by row.";

const char footer[] =
    "COLUMN is a column name or a 1-based series number; PATTERN also takes * ? and [...] (quote it).\n"
    "Exit status: 0 done (a failing measure shows its code), 1 a file cannot be read or written or\n"
    "the files do not agree, 2 a usage error.\n"
    "\n"
    "example: rivurorudo --min 5 --max 20 --sort efficiency --plot best.svg observed.csv runs.csv";

// Returns an exit code when the run ends here (help, or a usage error), nothing when it goes on.
std::optional<int> ParseOptions(int argc, char** argv, Options* options)
{
    CLI::App app(description, "rivurorudo");
    std::string measures = "MEASURE is one of";
    size_t lineStart = 0;
    for (const std::string& measure : SortMeasures()) {
        if (measures.size() - lineStart + measure.size() > 90) {
            measures += "\n ";
            lineStart = measures.size() - 1;
        }
        measures += " " + measure + (&measure == &SortMeasures().back() ? "." : ",");
    }
    app.footer(measures + "\n" + footer);
    app.get_formatter()->column_width(30);
    options->jobs = std::max(1u, std::thread::hardware_concurrency());
    double minThreshold = 0, maxThreshold = 0;
    app.add_option("FILE", options->files, "CSV files with the observed and the simulated series")
        ->required()
        ->type_name("");
    app.add_option("--observed", options->observed, "the observed series (default: the first)")
        ->type_name("COLUMN");
    app.add_option("--simulated", options->simulated,
                   "simulated series; may be repeated (default: every other column)")
        ->type_name("PATTERN")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--main", options->main, "the series whose peaks lead when peaks are paired")
        ->check(CLI::IsMember({"observed", "simulated"}).description(""))
        ->type_name("observed|simulated");
    CLI::Option* minOption =
        app.add_option("--min", minThreshold, "lower threshold of the peak measures")->type_name("VALUE");
    CLI::Option* maxOption =
        app.add_option("--max", maxThreshold, "upper threshold of the peak measures")->type_name("VALUE");
    app.add_option("-f,--format", options->format, "output for people or for scripts (default: table)")
        ->check(CLI::IsMember({"table", "json", "csv"}).description(""))
        ->type_name("table|json|csv");
    app.add_option("--sort", options->sort, "best first: highest efficiency, smallest absolute error")
        ->check(CLI::IsMember(SortMeasures()).description(""))
        ->type_name("MEASURE");
    app.add_flag("--drop-missing", options->dropMissing,
                 "leave out the rows where the observed or the run's simulated value is missing");
    app.add_option("--plot", options->plot, "draw the hydrograph of the one run, or of the best with --sort")
        ->type_name("FILE.svg");
    app.add_option("--unit", options->unit, "the unit of the values, for the picture's axis")->type_name("TEXT");
    app.add_option("-o,--output", options->output, "write the results there instead of standard output")
        ->type_name("FILE");
    app.add_option("-j,--jobs", options->jobs, "threads that read and score (default: the number of processors)")
        ->check(CLI::Range(1u, 4096u).description(""))
        ->type_name("N");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : exitUsage;
    }
    if (*minOption)
        options->minThreshold = minThreshold;
    if (*maxOption)
        options->maxThreshold = maxThreshold;
    return std::nullopt;
}

// Opens a file by its UTF-8 name; on Windows through its UTF-16 name, the one way to reach every
// file name there.
FILE* OpenFile(const std::string& path, const char* mode)
{
#ifdef _WIN32
    OleString widePath, wideMode;
    if (!Utf8ToOle(path, &widePath) || !Utf8ToOle(mode, &wideMode))
        return nullptr;
    return _wfopen(widePath.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

void RemoveFile(const std::string& path)
{
#ifdef _WIN32
    OleString widePath;
    if (Utf8ToOle(path, &widePath))
        _wremove(widePath.c_str());
#else
    std::remove(path.c_str());
#endif
}

// Refuses an output path that cannot be written, before any work is done, and leaves an existing
// file as it was.
bool CheckWritable(const std::string& path, std::string* error)
{
    FILE* existing = OpenFile(path, "rb");
    const bool existed = existing != nullptr;
    if (existing)
        std::fclose(existing);
    FILE* file = OpenFile(path, "ab");
    if (!file) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    if (!existed)
        RemoveFile(path);
    return true;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error)
{
    FILE* file = OpenFile(path, "wb");
    if (!file) {
        *error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        *error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

void WarnAboutMissing(const InputColumn& column, const char* role)
{
    if (column.missing == 0)
        return;
    std::fprintf(stderr,
                 "rivurorudo: warning: the %s column '%s' has %zu missing %s; the measures take them as "
                 "NaN (--drop-missing leaves those rows out)\n",
                 role, column.name.c_str(), column.missing, column.missing == 1 ? "value" : "values");
}

int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "rivurorudo: %s\n", message.c_str());
    return code;
}

int Run(const Options& options)
{
    std::string error;
    for (const std::optional<std::string>& path : {options.output, options.plot})
        if (path && !CheckWritable(*path, &error))
            return Fail(exitFailure, error);

    InputTable table;
    if (!LoadInputs(options.files, options.jobs, &table, &error))
        return Fail(exitFailure, error);
    ScoringSettings settings;
    if (!FindColumn(table, options.observed, &settings.observed, &error))
        return Fail(exitUsage, "--observed: " + error);
    if (!SelectRuns(table, settings.observed, options.simulated, &settings.runs, &error))
        return Fail(exitUsage, error);
    if (options.plot && settings.runs.size() > 1 && !options.sort)
        return Fail(exitUsage, "--plot draws one run: choose it with --simulated, or the best with --sort (" +
                                   std::to_string(settings.runs.size()) + " columns are selected)");
    if (!options.dropMissing) {
        WarnAboutMissing(table.columns[settings.observed], "observed");
        for (size_t run : settings.runs)
            WarnAboutMissing(table.columns[run], "simulated");
    }
    settings.mainIsSimulated = options.main == "simulated";
    settings.minThreshold = options.minThreshold;
    settings.maxThreshold = options.maxThreshold;
    settings.dropMissing = options.dropMissing;
    settings.releaseColumns = !options.plot;
    settings.jobs = options.jobs;

    std::vector<RunResult> runs;
    {
        Progress progress(settings.runs.size(), Progress::ErrorIsTerminal());
        if (!ScoreRuns(table, settings, progress, &runs, &error))
            return Fail(exitFailure, error);
    }
    if (options.sort)
        SortRuns(*options.sort, &runs);

    const ReportHeading heading{options.files, table.columns[settings.observed].name, options.sort};
    const std::string text = options.format == "json"  ? JsonReport(heading, runs)
                             : options.format == "csv" ? CsvReport(runs)
                                                       : TableReport(heading, runs);
    if (options.output) {
        if (!WriteFile(*options.output, text, &error))
            return Fail(exitFailure, error);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (options.plot) {
        size_t simulated = 0;
        FindColumn(table, runs.front().simulated, &simulated, &error);
        const PlotInput plot{table, table.columns[settings.observed], table.columns[simulated], runs.front(),
                             options.minThreshold, options.maxThreshold, options.unit,
                             settings.mainIsSimulated};
        if (!WriteFile(*options.plot, HydrographSvg(plot), &error))
            return Fail(exitFailure, error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The arguments as UTF-8, from their UTF-16 form: the narrow ones lose what the code page lacks.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments(size_t(count > 0 ? count : 0));
    std::vector<char*> pointers;
    for (int i = 0; i < count; ++i) {
        OleToUtf8(reinterpret_cast<const OLECHAR*>(wide[i]), &arguments[size_t(i)]);
        pointers.push_back(arguments[size_t(i)].data());
    }
    LocalFree(wide);
    if (count > 0) {
        argc = count;
        argv = pointers.data();
    }
#endif
    Options options;
    if (const auto exitCode = ParseOptions(argc, argv, &options))
        return *exitCode;
#ifdef _WIN32
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
#endif
    const int exitCode = Run(options);
#ifdef _WIN32
    CoUninitialize();
#endif
    return exitCode;
}
