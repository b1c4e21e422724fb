// rivurorudo: the analysis component's measures on a CSV file.
//
// Loads the file into our time-series container, creates the analysis object through the
// component module's class factory (the same module that scripts use), sets its properties from
// the options, calls every measure and prints the results as a table or as JSON. A measure that
// fails is reported with its code and what the code means; the run still succeeds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/module_loader.h"
#include "cli/report.h"
#include "component/ioskelan.h"
#include "platform/atl.h"
#include "platform/comptr.h"
#include "platform/text.h"
#include "tsstore/csv.h"

CComModule _Module;

namespace {

constexpr int exitUsage = 2;
constexpr int exitFailure = 1;

const char usage[] =
    "usage: rivurorudo [options] FILE.csv\n"
    "\n"
    "Computes goodness-of-fit measures and hydrograph descriptors of a simulated series against\n"
    "an observed one. The first column of FILE is the time (numbers or ISO 8601 dates), every\n"
    "other column a series named by its header.\n"
    "\n"
    "options:\n"
    "  --observed ITEM    the observed series: a column name or a 1-based series number (default 1)\n"
    "  --simulated ITEM   the simulated series (default 2)\n"
    "  --main ITEM        the series whose peaks lead when peaks are paired (default: observed)\n"
    "  --min VALUE        lower threshold of the peak measures\n"
    "  --max VALUE        upper threshold of the peak measures\n"
    "  --format FORMAT    table (default) or json\n"
    "  --module PATH      the component module to load instead of the one installed beside this program\n"
    "  -h, --help         this text\n";

struct Options {
    std::string file;
    std::string observed = "1";
    std::string simulated = "2";
    std::optional<std::string> main;
    std::optional<double> minThreshold;
    std::optional<double> maxThreshold;
    bool json = false;
    std::string module;
};

bool ParseNumber(const std::string& text, double* value)
{
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// Returns an exit code on a usage error or a request for help, nothing when the run goes on.
std::optional<int> ParseOptions(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "rivurorudo: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (argument == "-h" || argument == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        const char* text = nullptr;
        if (argument == "--observed" || argument == "--simulated" || argument == "--main" ||
            argument == "--format" || argument == "--module" || argument == "--min" || argument == "--max") {
            if (!(text = value(argument.c_str())))
                return exitUsage;
        }
        if (argument == "--observed") {
            options->observed = text;
        } else if (argument == "--simulated") {
            options->simulated = text;
        } else if (argument == "--main") {
            options->main = text;
        } else if (argument == "--module") {
            options->module = text;
        } else if (argument == "--format") {
            if (std::strcmp(text, "json") != 0 && std::strcmp(text, "table") != 0) {
                std::fprintf(stderr, "rivurorudo: unknown format '%s' (table or json)\n", text);
                return exitUsage;
            }
            options->json = std::strcmp(text, "json") == 0;
        } else if (argument == "--min" || argument == "--max") {
            double number = 0;
            if (!ParseNumber(text, &number)) {
                std::fprintf(stderr, "rivurorudo: %s needs a number, not '%s'\n", argument.c_str(), text);
                return exitUsage;
            }
            (argument == "--min" ? options->minThreshold : options->maxThreshold) = number;
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "rivurorudo: unknown option '%s'\n%s", argument.c_str(), usage);
            return exitUsage;
        } else if (options->file.empty()) {
            options->file = argument;
        } else {
            std::fprintf(stderr, "rivurorudo: one file at a time ('%s' and '%s')\n", options->file.c_str(),
                         argument.c_str());
            return exitUsage;
        }
    }
    if (options->file.empty()) {
        std::fputs(usage, stderr);
        return exitUsage;
    }
    return std::nullopt;
}

// A selector from the command line: a whole number is a 1-based series number, anything else a name.
// False for a name that is not UTF-8.
bool MakeSelector(const std::string& text, VariantOwner* selector)
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0') {
        selector->get()->vt = VT_I4;
        selector->get()->lVal = LONG(number);
    } else {
        OleString name;
        if (!Utf8ToOle(text, &name)) {
            std::fprintf(stderr, "rivurorudo: the series name '%s' is not UTF-8 text\n", text.c_str());
            return false;
        }
        selector->get()->vt = VT_BSTR;
        selector->get()->bstrVal = SysAllocStringLen(name.data(), UINT(name.size()));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const auto exitCode = ParseOptions(argc, argv, &options))
        return *exitCode;
    VariantOwner observed, simulated, mainSelector;
    if (!MakeSelector(options.observed, &observed) || !MakeSelector(options.simulated, &simulated) ||
        !MakeSelector(options.main.value_or(options.observed), &mainSelector))
        return exitUsage;

#ifdef _WIN32
    CoInitialize(nullptr);
#endif
    ComPtr<ITSObject> container;
    std::string error;
    if (FAILED(CreateTSContainerFromCsv(options.file, container.put(), &error))) {
        std::fprintf(stderr, "rivurorudo: %s: %s\n", options.file.c_str(), error.c_str());
        return exitFailure;
    }

    ComponentModule module;
    ComPtr<Ioskelan> analysis;
    if (!module.load(options.module, &error) || !module.create(analysis, &error)) {
        std::fprintf(stderr, "rivurorudo: %s\n", error.c_str());
        return exitFailure;
    }

    analysis->put_TSObject(container.get());
    analysis->put_indexOfObservedTSItem(*observed.get());
    analysis->put_indexOfSimulatedTSItem(*simulated.get());
    analysis->put_indexOfMainTSItem(*mainSelector.get());
    if (options.minThreshold)
        analysis->put_minThreshold(*options.minThreshold);
    if (options.maxThreshold)
        analysis->put_maxThreshold(*options.maxThreshold);

    Report report(options.file, options.observed, options.simulated);
    CollectMeasures(analysis.get(), *observed.get(), *simulated.get(), &report);
    const std::string text = options.json ? report.json() : report.table();
    std::fputs(text.c_str(), stdout);

    analysis.reset();
    container.reset();
    module.unload();
#ifdef _WIN32
    CoUninitialize();
#endif
    return 0;
}
